// Tag code of the database tags with checks of their own: ZkFILTER,
// ZkMAKEINDEX, ZkOPENVIEW, ZkQUERY, ZkREVEALSTRUCTURE and ZkSKIP.
#include "assembler/Opcode.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"

namespace {

// Emits the slots and then the opcode; the first failure is the result.
int EmitWith(AttributeValueList& slots, OpcodeQueue* opcodes, int count, int opcode) {
    int result = slots.EmitRange(count, 0);
    // The opcode is written even when emitting the slots failed.
    int written = opcodes->Opcode(opcode, 0, 0);
    return result != 0 ? result : written;
}

}  // namespace

int CompilerParser::EmitFilterTag() {
    constexpr int kFilter = 2;
    constexpr int kFilterType = 3;
    int type = 0;
    // FILTER_TYPE is read from slot 3 and the filter text from slot 2; a type of 2 stops the tag.
    int result = CheckedFilterType(kFilterType, &type);
    if (result != 0) return result;
    AttributeValue& filter = slots_->Slot(kFilter);
    if (filter.HasText()) {
        int length = 0;
        int braced = 0;
        filter.FilterText(&length, &braced);
        // An empty filter text clears the slot instead of being compiled.
        if (length == 0) {
            filter.Clear();
        } else {
            result = CompileFilterSlot(kFilter, type);
            if (result != 0) return result;
        }
    }
    // Slots 0 to 2 are emitted, which include the filter but not its type.
    return EmitWith(*slots_, opcodes_, 3, kOpDbfilter);
}

int CompilerParser::EmitMakeIndex() {
    constexpr int kIndexFile = 1;
    constexpr int kExpression = 2;
    constexpr int kExpressionType = 4;
    // These reports do not return, and their results are ignored, so compilation goes on.
    if (!SlotSet(kIndexFile)) Report(138, "ZkMAKEINDEX requires the INDEXFILE attribute");
    if (!SlotSet(kExpression)) Report(139, "ZkMAKEINDEX requires the EXPRESSION attribute");
    int type = 0;
    // The result of the type check is ignored as well.
    CheckedFilterType(kExpressionType, &type);
    AttributeValue& expression = slots_->Slot(kExpression);
    int length = 0;
    int braced = 0;
    // Without expression text the method returns 1 and reports nothing.
    if (expression.FilterText(&length, &braced) == nullptr) return 1;
    int result = expression.CompileFilter(this, type, braced);
    if (result != 0) return result;
    // The length is checked only after the expression has been compiled.
    if (length == 0)
        return Report(139, "ZkMAKEINDEX requires an expression in the EXPRESSION attribute");
    if (braced && type == 0) expression.SetKind(AttributeValue::kReadVariable);
    // Slots 0 to 3 are emitted; the type slot 4 is not.
    return EmitWith(*slots_, opcodes_, 4, kOpDbmakeindex);
}

int CompilerParser::EmitOpenView() {
    if (!SlotSet(1)) return Report(161, "ZkOPENVIEW requires the VIEW attribute");
    // Both missing attributes share error code 161.
    if (!SlotSet(2)) return Report(161, "ZkOPENVIEW requires the QUERY attribute");
    AttributeValue& fields = slots_->Slot(3);
    if (fields.HasText()) {
        int length = 0;
        const char* text = fields.TextData(&length);
        std::string copy(text, length);
        // The FIELDS variable list is checked on a copy of its text.
        int checked = CheckVariableList(copy.data(), length);
        if (checked != 0) return checked;
    }
    return EmitWith(*slots_, opcodes_, 4, kOpDbopenview);
}

int CompilerParser::EmitQuery() {
    if (!SlotSet(1)) return Report(161, "ZkQUERY requires the QUERY attribute");
    AttributeValue& fields = slots_->Slot(2);
    if (fields.HasText()) {
        int length = 0;
        const char* text = fields.TextData(&length);
        std::string copy(text, length);
        int checked = CheckVariableList(copy.data(), length);
        if (checked != 0) return checked;
    }
    return EmitWith(*slots_, opcodes_, 3, kOpDbquery);
}

int CompilerParser::EmitRevealStructure() {
    constexpr int kName = 0;
    constexpr int kVariable = 1;
    constexpr int kView = 2;
    constexpr int kDatabase = 3;
    bool database = SlotSet(kDatabase);
    bool variable = SlotSet(kVariable);
    if (!database && !variable) {
        return Report(142, "ZkREVEALSTRUCTURE requires the DATABASE or the VARIABLE attribute");
    }
    int result = 0;
    // The DATABASE reveal comes before the VARIABLE reveal; when both are set, two full sequences
    // are emitted.
    const int order[2][2] = {{kDatabase, kOpDbrevealdb}, {kVariable, kOpDbrevealagg}};
    for (const auto& reveal : order) {
        if (!SlotSet(reveal[0])) continue;
        // Each EmitRange(n + 1, n) call emits the single slot n, so every sequence emits the name,
        // then the view, then the attribute being revealed.
        int emitted = slots_->EmitRange(kName + 1, kName);
        if (result == 0) result = emitted;
        emitted = slots_->EmitRange(kView + 1, kView);
        if (result == 0) result = emitted;
        emitted = slots_->EmitRange(reveal[0] + 1, reveal[0]);
        if (result == 0) result = emitted;
        opcodes_->Opcode(reveal[1], 0, 0);
    }
    return result;
}

int CompilerParser::EmitSkip() {
    constexpr int kRows = 2;
    if (!SlotSet(kRows))
        slots_->Slot(kRows).SetConstant(InternString("1", 1, 1), AttributeValue::kConstant);
    return EmitWith(*slots_, opcodes_, 3, kOpDbskip);
}
