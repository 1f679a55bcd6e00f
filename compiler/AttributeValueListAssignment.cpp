// Assignment and references: storing a value into a variable, or binding a
// variable to another, either by a direct pop into the target or by pushing
// the target, walking its member and index path and storing.
#include "assembler/Opcode.h"
#include "compiler/AttributeValueList.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"

namespace {

constexpr int kCopySlot = 4;
constexpr int kVersionReference = 5;

}  // namespace

bool AttributeValueList::IsSet(int i) const {
    const AttributeValue* slot = Peek(i);
    return slot != nullptr && !slot->IsEmpty();
}

// Reports only when the slot recorded an error code; a nonzero result without one is returned
// unreported.
int AttributeValueList::EmitSlot(int i, int pop, int read_only, int by_reference) {
    AttributeValue& slot = Slot(i);
    int result = slot.Emit(parser_, pop, read_only, by_reference);
    if (result != 0 && slot.ErrorCode() != 0) return parser_->ReportSlot(slot);
    return result;
}

// The target's path, the index and the member slots and the dimension
// entries, in that order: the walk from the pushed target to the element.
int AttributeValueList::EmitElementPath(int name, int index, int member,
                                        AttributeValueList* dimensions, int dimension_count,
                                        bool dimensions_first) {
    // A reference walks the source to its element first; an assignment walks
    // the target after its own path.
    if (dimensions_first && dimensions != nullptr) dimensions->EmitRange(dimension_count, 0);
    // The target is pushed as a plain read, then its own path is walked. A path failure is
    // reported and becomes the result, while index and member failures are reported by EmitSlot
    // but not returned.
    AttributeValue& target = Slot(name);
    int result = target.Emit(parser_, 0, 0, 0);
    if (target.HasPath()) {
        int length = 0;
        const char* path = target.PathData(&length);
        int count = 0;
        result = target.EmitPath(parser_, path, length, &count, 0);
        if (result != 0) result = parser_->ReportSlot(target);
    }
    if (index >= 0 && IsSet(index)) EmitSlot(index, 0, 0, 0);
    if (member >= 0 && IsSet(member)) EmitSlot(member, 0, 0, 0);
    if (!dimensions_first && dimensions != nullptr) dimensions->EmitRange(dimension_count, 0);
    return result;
}

int AttributeValueList::EmitAssignment(int value, int name, int index, int member,
                                       AttributeValueList* dimensions, int dimension_count) {
    // highest is read before the value and name slots are emitted, because Slot raises
    // highest_used_; a value of 1 means no slot above 1 had been used.
    int highest = highest_used_;
    if (value >= 0) EmitSlot(value, 0, 0, 0);
    AttributeValue& target = Slot(name);
    bool direct = highest == 1 && dimensions == nullptr && !target.HasPath() &&
                  target.Kind() == AttributeValue::kTargetVariable && !target.HasCode();
    // The direct case pops the value straight into the variable. A named target is always popped
    // this way, even when it has a path or dimensions.
    if (direct || target.Kind() == AttributeValue::kNamedTarget) {
        target.Emit(parser_, 1, 0, 0);
        return 0;
    }
    // With any path, index, member or dimension, the target is pushed and walked to the element,
    // and store writes the value there.
    if (target.HasPath() || (index >= 0 && IsSet(index)) || (member >= 0 && IsSet(member)) ||
        dimensions != nullptr) {
        int result = EmitElementPath(name, index, member, dimensions, dimension_count, false);
        parser_->Opcodes()->Opcode(kOpStore, 0, 0);
        return result;
    }
    // Remaining cases, such as a code-buffer target or more slots used, pop with read_only set.
    target.Emit(parser_, 1, 1, 0);
    return 0;
}

int AttributeValueList::EmitReference(int variable, int name, int index, int member,
                                      AttributeValueList* dimensions, int dimension_count) {
    int highest = highest_used_;
    // The target's scope is checked only for references. Named-local, system and database targets
    // are refused before any code is emitted.
    int by_reference = IsSet(kCopySlot) ? 0 : 1;
    AttributeValue& target = Slot(name);
    if (by_reference) {
        int scope = target.Scope();
        if (scope != AttributeValue::kLocalScope && scope != AttributeValue::kGlobalScope &&
            scope != AttributeValue::kUnscoped) {
            return parser_->Report(192,
                                   "System and database variables cannot be made into references");
        }
    }
    AttributeValue& source = Slot(variable);
    // The source is pushed first. A failure whose report returns nonzero stops here; otherwise
    // compilation goes on.
    if (source.EmitVariable(parser_) != 0) {
        int reported = parser_->ReportSlot(source);
        if (reported != 0) return reported;
    }
    bool plain = !target.HasPath() && !target.HasCode();
    if (highest == 1 && dimensions == nullptr && plain) {
        target.Emit(parser_, 1, 0, by_reference);
        return 0;
    }
    if (!target.HasPath() && !(index >= 0 && IsSet(index)) && !(member >= 0 && IsSet(member)) &&
        dimensions == nullptr) {
        target.Emit(parser_, 1, 1, by_reference);
        return 0;
    }
    // Here the dimension entries come before the target is pushed. refer binds the element, and
    // the recorded version becomes the result only when no path error came first.
    int result = EmitElementPath(name, index, member, dimensions, dimension_count, true);
    if (by_reference) {
        parser_->Opcodes()->Opcode(kOpRefer, 0, 0);
        int version = parser_->WriteVersion(1, kVersionReference);
        if (result == 0) result = version;
    } else {
        parser_->Opcodes()->Opcode(kOpStore, 0, 0);
    }
    return result;
}
