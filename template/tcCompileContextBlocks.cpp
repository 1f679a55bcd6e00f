// Code generation of compiled templates: loops, conditions, calls, entities, fragment renders
// and do tags. Forward jumps are written with a placeholder and patched when the fragment that
// ends their block is reached.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "assembler/Function.h"
#include "assembler/Opcode.h"
#include "template/tcCompileContext.h"
#include "template/tcParseTree.h"
#include "values/Segment.h"

namespace {

// The tag numbers tagerror names: zkt:do and zkt:call stand for the compiler's ZkDO and ZkCALL.
constexpr int32_t kDoTag = 22;
constexpr int32_t kCallTag = 14;

bool HasText(const tcParseTree_Attribute* attribute) {
    return attribute != nullptr && attribute->Value() != nullptr &&
           attribute->Value()->Length() > 0;
}

}  // namespace

String tcCompileContext::AttributeText(const tcParseTree_Attribute* attribute) {
    String text("", 0);
    if (HasText(attribute)) text.Assign(attribute->Value()->Text(), attribute->Value()->Length());
    return text;
}

// Fragment renders: fragment_render(l.settings,'code',l.__scratch_fragment_<n>_<target hash>),
// with the shared value referred to by the scratch variable first.
void tcCompileContext::EmitFragmentRender(tcFrag_Fragment* fragment) {
    String scratch = String("l.__scratch_fragment_") + fragment_counter_++ + "_" + target_hash_;
    String call =
        String(kFragmentRenderFunction) + "(l.settings,'" + fragment->code + "'," + scratch + ")";
    tcVariablePath& share = fragment->share;
    if (share.count > 0) {
        String* component = share.components.First();
        if (share.global) {
            EmitPushG(component->Text(), component->Length());
            component = share.components.Next();
        } else {
            EmitPushL(1);
        }
        for (; component != nullptr; component = share.components.Next()) {
            EmitPushC(*component);
            EmitOpcode(kOpMemb);
        }
        EmitPushNC(scratch.Text(), scratch.Length());
        EmitOpcode(kOpRefer);
    } else {
        EmitPushNC(scratch.Text(), scratch.Length());
    }
    EmitPushG(kTemplateManagerModule);
    EmitPushC(call);
    EmitTagError(kDoTag, 0);
    EmitOpcode(kOpDoFunction);
    EmitTagError(kDoTag, 3);
    EmitOpcode(kOpOut);
}

// An entity's path: a global's name or the settings parameter, then ":member" (memb_ro) and
// "[n]" (elem_ro) in turn; the value is encoded as the prefix says and written out.
int tcCompileContext::EmitEntity(tcFrag_Entity* entity) {
    const char* text = entity->path.text;
    int32_t length = entity->path.length;
    int32_t i = 0;
    auto run_end = [&](int32_t from) {
        while (from < length && text[from] != ':' && text[from] != '[') from++;
        return from;
    };
    char mode = ':';
    if (entity->kind == tcFrag::kGlobalEntity) {
        int32_t end = run_end(0);
        EmitPushG(text, end);
        if (end >= length)
            mode = '\0';
        else
            mode = text[end];
        i = end + 1;
    } else {
        EmitPushL(1);
    }
    while (mode != '\0') {
        if (mode == ':') {
            int32_t end = run_end(i);
            EmitPushC(text + i, end - i);
            EmitOpcode(kOpMembRo);
            mode = end < length ? text[end] : '\0';
            i = end + 1;
            continue;
        }
        // An index: a positive decimal integer up to the next ']'.
        int32_t close = i;
        while (close < length && text[close] != ']') close++;
        if (close >= length) return Fail(entity->line, "Expected an integer");
        std::string digits(text + i, static_cast<size_t>(close - i));
        char* stop = nullptr;
        errno = 0;
        long value = std::strtol(digits.c_str(), &stop, 10);
        if (stop != digits.c_str() + digits.size() || errno == ERANGE || value > INT_MAX) {
            SetError(entity->line, String("Expected an integer, found '") +
                                       String(digits.data(), static_cast<int>(digits.size())) +
                                       "'");
            return 0;
        }
        if (value <= 0) return Fail(entity->line, "Array index must be positive");
        EmitPushI(static_cast<int32_t>(value));
        EmitOpcode(kOpElemRo);
        i = close + 1;
        if (i >= length) {
            mode = '\0';
        } else if (text[i] == ':' || text[i] == '[') {
            mode = text[i++];
        } else {
            SetError(entity->line,
                     String("Expected [ or :, found '") + String(text + i, length - i) + "'");
            return 0;
        }
    }
    switch (entity->encoding) {
        case 'a':
            EmitCall(encode_attribute_->Index());
            break;
        case 'e':
            EmitCall(encode_entities_->Index());
            break;
        case 'j':
            EmitCall(encode_javascript_string_->Index());
            break;
        case 's':
            EmitCall(slugify_->Index());
            break;
        default:
            break;
    }
    EmitOpcode(kOpOut);
    return 1;
}

// A foreach walks the array's elements 1 to its maximum index: the iterator becomes a member of
// settings referring to the element.
int tcCompileContext::EmitForeachStart(tcFrag_Foreach_Start* start, LoopState& loops) {
    if (loops.depth > loops.declared) {
        if (!DeclareLocal("pos", loops.depth) || !DeclareLocal("count", loops.depth)) return 0;
        loops.declared = loops.depth;
    }
    EmitPushI(0);
    EmitPopL(loops.pos);
    tcVariablePath& array = start->array;
    String* component = array.components.First();
    if (array.global) {
        if (component != nullptr) {
            EmitPushG(component->Text(), component->Length());
            component = array.components.Next();
        }
    } else {
        EmitPushL(1);
    }
    for (; component != nullptr; component = array.components.Next()) {
        EmitPushC(*component);
        EmitOpcode(kOpMemb);
    }
    EmitCall(array_max_->Index());
    EmitPopL(loops.count);
    start->loop_head = position_;
    EmitPushL(loops.pos);
    EmitPushL(loops.count);
    EmitOpcode(kOpLt);
    start->exit_jump = EmitForwardJump(kOpJmpEq);
    EmitPushL(loops.pos);
    EmitPushI(1);
    EmitOpcode(kOpAdd);
    EmitPopL(loops.pos);
    String element =
        String(array.global ? "g." : "l.settings:") + String(array.text, array.length) + "[";
    EmitPushC(element);
    EmitPushL(loops.pos);
    EmitOpcode(kOpCat);
    EmitPushC("]", 1);
    EmitOpcode(kOpCat);
    EmitOpcode(kOpPushn);
    EmitPushL(1);
    EmitPushC(start->iterator, start->iterator_length);
    EmitOpcode(kOpMemb);
    EmitOpcode(kOpRefer);
    loops.depth += 1;
    loops.pos += 2;
    loops.count += 2;
    return 1;
}

void tcCompileContext::EmitForeachEnd(tcFrag_Foreach_End* end, LoopState& loops) {
    tcFrag_Foreach_Start* start = end->start;
    EmitJumpTo(kOpJmp, start->loop_head);
    PatchJump(start->exit_jump, position_);
    for (tcFrag_Foreach_Continue* jump = start->continues.First(); jump != nullptr;
         jump = start->continues.Next()) {
        PatchJump(jump->jump_operand, start->loop_head);
    }
    for (tcFrag_Foreach_Stop* jump = start->stops.First(); jump != nullptr;
         jump = start->stops.Next()) {
        PatchJump(jump->jump_operand, position_);
    }
    loops.depth -= 1;
    loops.pos -= 2;
    loops.count -= 2;
}

// The condition of an if or elseif, made a truth value, and the jump taken when it is false.
int tcCompileContext::EmitCondition(tcFrag_Conditional* branch) {
    bool produced = false;
    int32_t operators = 0;
    if (!CompileExpression(branch->expression, branch->expression_length, branch->line, &produced,
                           &operators)) {
        return 0;
    }
    if (!produced) {
        EmitPushI(0);
    } else if (operators == 0) {
        EmitPushI(0);
        EmitOpcode(kOpNe);
    }
    branch->pending_jump = EmitForwardJump(kOpJmpEq);
    return 1;
}

// Ends a branch's body with a jump past the whole if; the branch's false jump comes here.
void tcCompileContext::EmitJumpPast(tcFrag_Conditional* branch) {
    int32_t jump = EmitForwardJump(kOpJmp);
    PatchJump(branch->pending_jump, position_);
    branch->pending_jump = jump;
}

void tcCompileContext::EmitIfEnd(tcFrag_If_End* end) {
    tcFrag_If_Start* start = end->if_start;
    PatchJump(start->pending_jump, position_);
    for (tcFrag_Elseif* elseif = start->elseifs.First(); elseif != nullptr;
         elseif = start->elseifs.Next()) {
        PatchJump(elseif->pending_jump, position_);
    }
}

int tcCompileContext::EmitWhileStart(tcFrag_While_Start* start) {
    start->loop_head = position_;
    bool produced = false;
    if (!CompileExpression(start->expression, start->expression_length, start->line, &produced)) {
        return 0;
    }
    if (!produced) EmitPushI(0);
    start->pending_jump = EmitForwardJump(kOpJmpEq);
    return 1;
}

void tcCompileContext::EmitWhileEnd(tcFrag_While_End* end) {
    tcFrag_While_Start* start = end->start;
    EmitJumpTo(kOpJmp, start->loop_head);
    PatchJump(start->pending_jump, position_);
    for (tcFrag_While_Continue* jump = start->continues.First(); jump != nullptr;
         jump = start->continues.Next()) {
        PatchJump(jump->jump_operand, start->loop_head);
    }
    for (tcFrag_While_Stop* jump = start->stops.First(); jump != nullptr;
         jump = start->stops.Next()) {
        PatchJump(jump->jump_operand, position_);
    }
}

// do: the file expression, then a function of it (value) whose result goes to a variable
// (name) or away, or the file itself.
int tcCompileContext::EmitDo(tcFrag_Do* fragment) {
    bool produced = false;
    const tcParseTree_Literal* file = fragment->file != nullptr ? fragment->file->Value() : nullptr;
    if (!CompileExpression(file != nullptr ? file->Text() : nullptr,
                           file != nullptr ? file->Length() : 0, fragment->line, &produced)) {
        return 0;
    }
    EmitTagError(kDoTag, 0);
    if (HasText(fragment->value)) {
        EmitPushC(AttributeText(fragment->value));
        EmitOpcode(kOpDoFunction);
        if (HasText(fragment->name)) {
            String name = AttributeText(fragment->name);
            EmitPopNC(name.Text(), name.Length());
        } else {
            EmitOpcode(kOpPop);
        }
    } else {
        EmitOpcode(kOpDoFile);
    }
    EmitTagError(kDoTag, 3);
    return 1;
}

// A call: ten to fourteen operands (an absent or empty attribute is the empty text), then httpn
// with its label, patched at the call's end.
int tcCompileContext::EmitCallStart(tcFrag_Call_Start* start) {
    using A = tcFrag_Call_Start;
    tcParseTree_Attribute** attributes = start->attributes;
    EmitTagError(kCallTag, 0);
    EmitOpcode(kOpSpush);
    int32_t count = 10;
    if (HasText(attributes[A::kPinAlgorithm]) && HasText(attributes[A::kPinDigest])) {
        count = 14;
    } else if (HasText(attributes[A::kFlags])) {
        count = 12;
    } else if (HasText(attributes[A::kCertvalue])) {
        count = 11;
    }
    static const A::Attribute kOrder[] = {
        A::kAction,    A::kMethod,   A::kFields,       A::kFiles,    A::kContentType,
        A::kCertfile,  A::kCerttype, A::kHeaders,      A::kTimeout,  A::kCertpass,
        A::kCertvalue, A::kFlags,    A::kPinAlgorithm, A::kPinDigest};
    for (int32_t i = 0; i < count; i++) {
        tcParseTree_Attribute* attribute = attributes[kOrder[i]];
        bool produced = false;
        if (HasText(attribute)) {
            const tcParseTree_Literal* value = attribute->Value();
            if (!CompileExpression(value->Text(), value->Length(), start->line, &produced))
                return 0;
        }
        // An operand whose expression writes nothing (blanks only) is the empty text as well,
        // so that the call always finds its operands.
        if (!produced) EmitPushC("", 0);
    }
    if (HasText(attributes[A::kCertfile]) && HasText(attributes[A::kCertvalue])) {
        return Fail(start->line,
                    "zkt:call may not use both the \"certfile\" and the \"certvalue\" attributes");
    }
    if ((attributes[A::kPinAlgorithm] == nullptr) != (attributes[A::kPinDigest] == nullptr)) {
        return Fail(start->line,
                    "zkt:call must use both the \"pin-algorithm\" and \"pin-digest\" attributes");
    }
    EmitOpcode(kOpHttpn);
    start->label_operand = position_;
    EmitInt32(-233);
    EmitInt32(count);
    start->body_start = position_;
    return 1;
}

void tcCompileContext::EmitCallEnd(tcFrag_Call_End* end) {
    tcFrag_Call_Start* start = end->start;
    EmitJumpTo(kOpHttpLoop, start->body_start);
    // httpn's label counts from the end of the whole instruction.
    current_segment_->WriteInt32(start->label_operand, position_ - (start->label_operand + 8));
    int32_t pop = position_;
    EmitOpcode(kOpSpop);
    EmitTagError(kCallTag, 3);
    for (tcFrag_Call_Stop* jump = start->stops.First(); jump != nullptr;
         jump = start->stops.Next()) {
        PatchJump(jump->jump_operand, pop);
    }
    for (tcFrag_Call_Continue* jump = start->continues.First(); jump != nullptr;
         jump = start->continues.Next()) {
        PatchJump(jump->jump_operand, start->body_start);
    }
}
