// Code generation of compiled templates: the emitters, the two functions template_items and
// template_render, and the code of the fragments that are no blocks.
#include <cstring>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "assembler/Opcode.h"
#include "template/ExpressionCompiler.h"
#include "template/tcCompileContext.h"
#include "values/Dictionary.h"
#include "values/Segment.h"
#include "values/SegmentManager.h"
#include "values/Variable.h"
#include "values/VariableHash.h"

namespace {

// Forward jumps are written with this operand until they are patched.
constexpr int32_t kPlaceholder = -233;

}  // namespace

// Emitters.

void tcCompileContext::EmitOpcode(uint16_t opcode) {
    // Every emitter advances position_ to the offset that the segment write returns, so the next
    // emitter continues where the last one stopped.
    position_ = current_segment_->WriteInt16(position_, static_cast<int16_t>(opcode));
}

void tcCompileContext::EmitInt32(int32_t value) {
    position_ = current_segment_->WriteInt32(position_, value);
}

void tcCompileContext::EmitStringOperand(uint16_t opcode, const char* text, int32_t length) {
    // The text is added to the dictionary first, and the instruction carries the dictionary index
    // instead of the text itself.
    int32_t index = dictionary_->Add(text, length);
    EmitOpcode(opcode);
    EmitInt32(index);
}

void tcCompileContext::EmitPushC(const char* text, int32_t length) {
    EmitStringOperand(kOpPushc, text, length);
}

void tcCompileContext::EmitPushNC(const char* text, int32_t length) {
    EmitStringOperand(kOpPushnc, text, length);
}

void tcCompileContext::EmitPopNC(const char* text, int32_t length) {
    EmitStringOperand(kOpPopnc, text, length);
}

// A global's index is the integer value of its variable in the globals table.
void tcCompileContext::EmitPushG(const char* name, int32_t length) {
    // A length of -1 means the name is NUL-terminated.
    if (length < 0) length = static_cast<int32_t>(std::strlen(name));
    Variable* variable = nullptr;
    int32_t index;
    // Each global's variable stores its own index as its integer value, so later uses of the same
    // name emit the same pushg operand.
    if (globals_->Lookup(&variable, name, length, false) && variable != nullptr) {
        index = variable->ValueInteger();
    } else {
        // A new name gets the current entry count as its index, so indices run 0, 1, 2 in order of
        // first use. With two globals already present, the next new name gets 2.
        index = globals_->Entries();
        globals_->InsertVariable(new Variable(name, length, index));
    }
    EmitOpcode(kOpPushg);
    EmitInt32(index);
}

void tcCompileContext::EmitPushI(int32_t value) {
    EmitOpcode(kOpPushi);
    EmitInt32(value);
}

void tcCompileContext::EmitPushL(int32_t local) {
    EmitOpcode(kOpPushl);
    EmitInt32(local);
}

void tcCompileContext::EmitPopL(int32_t local) {
    EmitOpcode(kOpPopl);
    EmitInt32(local);
}

void tcCompileContext::EmitCall(int32_t function) {
    EmitOpcode(kOpCall);
    EmitInt32(function);
}

void tcCompileContext::EmitTagError(int32_t a, int32_t b) {
    EmitOpcode(kOpTagerror);
    EmitInt32(a);
    EmitInt32(b);
}

int32_t tcCompileContext::EmitForwardJump(uint16_t opcode) {
    EmitOpcode(opcode);
    // The operand's offset is recorded before the placeholder is written, so PatchJump can
    // overwrite exactly those four bytes later.
    int32_t operand = position_;
    EmitInt32(kPlaceholder);
    return operand;
}

void tcCompileContext::EmitJumpTo(uint16_t opcode, int32_t target) {
    EmitOpcode(opcode);
    // Here position_ already points past the opcode, so position_ + 4 is the end of the
    // instruction. For example, with the opcode at 100, the operand is at 102; a target of 40 then
    // gives 40 - 106 = -66.
    EmitInt32(target - (position_ + 4));
}

// A one-operand jump counts from the end of its operand.
void tcCompileContext::PatchJump(int32_t operand, int32_t target) {
    // This must run while current_segment_ still holds the jump. For example, an operand at 50
    // with a target of 80 gives 80 - 54 = 26.
    current_segment_->WriteInt32(operand, target - (operand + 4));
}

int tcCompileContext::DeclareLocal(const char* name, int32_t depth) {
    // The depth is appended to the name, so "pos" at depth 2 becomes "pos2". Each nesting level
    // therefore gets its own pair of locals.
    String local = String(name) + depth;
    int32_t index = dictionary_->Add(local.Text(), local.Length());
    if (current_function_ == nullptr || current_function_->Locals().InsertId(index) < 0) {
        SetError(0, "Failed to insert variable", -1);
        return 0;
    }
    return 1;
}

int tcCompileContext::CompileExpression(const char* text, int32_t length, int32_t line,
                                        bool* produced, int32_t* operators) {
    // Whether code was produced is judged by the segment's size, so this relies on the expression
    // being compiled at the segment's end.
    int32_t before = current_segment_->Size();
    // A null text is compiled as an empty expression of length 0.
    ExpressionCompiler compiler(dictionary_, functions_, lookup_, text != nullptr ? text : "",
                                text != nullptr ? length : 0, "", current_segment_, position_);
    if (!compiler.Compile()) {
        SetError(line, String("Expression compilation failed: ") + compiler.Error());
        return 0;
    }
    // After compiling, the write position follows the code the compiler appended.
    position_ = current_segment_->Size();
    *produced = position_ != before;
    if (operators != nullptr) *operators = compiler.OperatorCount();
    return 1;
}

// The two functions.

int tcCompileContext::GenerateItems() {
    // Each generator starts a fresh segment and resets position_, so every emitter after this
    // writes into that segment.
    current_segment_ = segments_->NewSegment();
    position_ = 0;
    // The 14 is the length of "template_items". The function is defined on the new segment's
    // index.
    current_function_ = functions_->DefineFunction(current_segment_->Index(), 0, "template_items",
                                                   14, nullptr, 0, 0);
    current_function_->AddParameter(1, "items", 5);
    int32_t count = 0;
    // Each used item's name is stored into items[1], items[2] and so on, where local 0 is the
    // items parameter. The count is returned, so with no used items the function returns 0.
    for (const tcItemEntry* item = FirstUsedItem(); item != nullptr; item = NextUsedItem()) {
        EmitPushC(item->name);
        EmitPushL(0);
        EmitPushI(++count);
        EmitOpcode(kOpElem);
        EmitOpcode(kOpStore);
    }
    EmitPushI(count);
    EmitOpcode(kOpRet);
    return 1;
}

int tcCompileContext::GenerateRender() {
    current_segment_ = segments_->NewSegment();
    position_ = 0;
    // The 15 is the length of "template_render".
    current_function_ = functions_->DefineFunction(current_segment_->Index(), 0, "template_render",
                                                   15, nullptr, 0, kFunctionCompressWhitespace);
    current_function_->AddParameter(1, "page", 4);
    current_function_->AddParameter(1, "settings", 8);
    // sourcefile comes first, so everything after it runs under this template's source name.
    EmitStringOperand(kOpSourcefile, source_name_);
    // Parameters page and settings occupy locals 0 and 1, which is why the first foreach uses 2
    // for pos and 3 for count.
    LoopState loops;
    for (tcFrag* fragment = fragments_.First(); fragment != nullptr; fragment = fragments_.Next()) {
        // A lineno instruction precedes each fragment's code, so runtime errors report that
        // fragment's source line.
        EmitOpcode(kOpLineno);
        EmitInt32(fragment->line);
        if (!GenerateFragment(fragment, loops)) return 0;
    }
    // This return ends the render; an exit fragment emits its own earlier return.
    EmitOpcode(kOpRetn);
    return 1;
}

int tcCompileContext::GenerateFragment(tcFrag* fragment, LoopState& loops) {
    // Any kind not listed emits nothing and counts as success.
    switch (fragment->kind) {
        case tcFrag::kHTML:
            EmitHTML(static_cast<tcFrag_HTML*>(fragment));
            return 1;
        case tcFrag::kItemStart:
        case tcFrag::kItemEnd:
            EmitItem(static_cast<tcFrag_Item*>(fragment));
            return 1;
        case tcFrag::kFragment:
            EmitFragmentRender(static_cast<tcFrag_Fragment*>(fragment));
            return 1;
        case tcFrag::kGlobalEntity:
        case tcFrag::kEntity:
            return EmitEntity(static_cast<tcFrag_Entity*>(fragment));
        case tcFrag::kForeachStart:
            return EmitForeachStart(static_cast<tcFrag_Foreach_Start*>(fragment), loops);
        case tcFrag::kForeachContinue:
        case tcFrag::kForeachStop:
        case tcFrag::kWhileContinue:
        case tcFrag::kWhileStop:
        case tcFrag::kCallContinue: {
            auto* jump = static_cast<tcFrag_Jump*>(fragment);
            // Continue and stop jumps start with a placeholder. The end of their loop or call
            // patches them to the loop head, the loop exit, the call body or its spop.
            jump->jump_operand = EmitForwardJump(kOpJmp);
            return 1;
        }
        case tcFrag::kCallStop: {
            auto* jump = static_cast<tcFrag_Jump*>(fragment);
            // Inside a call, stop uses httpstop rather than a plain jump, and EmitCallEnd patches
            // it to the spop.
            jump->jump_operand = EmitForwardJump(kOpHttpStop);
            return 1;
        }
        case tcFrag::kForeachEnd:
            EmitForeachEnd(static_cast<tcFrag_Foreach_End*>(fragment), loops);
            return 1;
        case tcFrag::kIfStart:
            return EmitCondition(static_cast<tcFrag_Conditional*>(fragment));
        case tcFrag::kElseif: {
            auto* elseif = static_cast<tcFrag_Elseif*>(fragment);
            // The previous branch's body is closed with a jump past the whole if, and its false
            // jump is pointed at this elseif's condition.
            EmitJumpPast(elseif->previous);
            return EmitCondition(elseif);
        }
        case tcFrag::kElse: {
            tcFrag_If_Start* start = static_cast<tcFrag_Else*>(fragment)->if_start;
            // An else follows the last elseif, or the if itself when there is none.
            tcFrag_Conditional* last = start->elseifs.Last();
            EmitJumpPast(last != nullptr ? last : start);
            return 1;
        }
        case tcFrag::kIfEnd:
            EmitIfEnd(static_cast<tcFrag_If_End*>(fragment));
            return 1;
        case tcFrag::kExit:
            EmitOpcode(kOpRetn);
            return 1;
        case tcFrag::kAssign:
            return EmitAssign(static_cast<tcFrag_Assign*>(fragment));
        case tcFrag::kWhileStart:
            return EmitWhileStart(static_cast<tcFrag_While_Start*>(fragment));
        case tcFrag::kWhileEnd:
            EmitWhileEnd(static_cast<tcFrag_While_End*>(fragment));
            return 1;
        case tcFrag::kSetOutputFlags:
            EmitOutputFlags(static_cast<tcFrag_SetOutputFlags*>(fragment));
            return 1;
        case tcFrag::kEval:
            return EmitEval(static_cast<tcFrag_Eval*>(fragment));
        case tcFrag::kDo:
            return EmitDo(static_cast<tcFrag_Do*>(fragment));
        case tcFrag::kCallStart:
            return EmitCallStart(static_cast<tcFrag_Call_Start*>(fragment));
        case tcFrag::kCallEnd:
            EmitCallEnd(static_cast<tcFrag_Call_End*>(fragment));
            return 1;
        case tcFrag::kCaptureStart: {
            tcParseTree_Attribute* variable =
                static_cast<tcFrag_Capture_Start*>(fragment)->variable;
            // An absent variable attribute yields an empty name.
            String name = AttributeText(variable);
            EmitPushNC(name.Text(), name.Length());
            EmitOpcode(kOpCapture);
            return 1;
        }
        case tcFrag::kCaptureEnd:
            EmitOpcode(kOpCaptureEnd);
            return 1;
        default:
            return 1;
    }
}

// Text, collapsed when whitespace compression is on; nothing while output is off.
void tcCompileContext::EmitHTML(tcFrag_HTML* html) {
    // The output flags are tracked at compile time in fragment order, not by the control flow that
    // runs, so text inside an untaken branch still sees flags set before it.
    if ((output_flags_ & kOutputOn) == 0) return;
    String text(html->text != nullptr ? html->text : "", html->text != nullptr ? html->length : 0);
    if (output_flags_ & kCompressWhitespace) text.CollapseWhitespace();
    // Text that is empty, or that collapses to nothing, emits no code.
    if (text.Length() == 0) return;
    EmitPushC(text);
    EmitOpcode(kOpOutComp);
}

// component_start(l.settings,'name','text') or component_end(...) of the template manager.
void tcCompileContext::EmitItem(tcFrag_Item* item) {
    const char* function =
        item->kind == tcFrag::kItemStart ? kComponentStartFunction : kComponentEndFunction;
    // The item's name and param are inserted between the quotes as they are.
    String call = String(function) + "(l.settings,'" + item->name + "','" + item->param + "')";
    EmitPushG(kTemplateManagerModule);
    EmitPushC(call);
    EmitOpcode(kOpDoFunction);
    EmitOpcode(kOpOut);
}

int tcCompileContext::EmitAssign(tcFrag_Assign* assign) {
    bool produced = false;
    if (!CompileExpression(assign->value, assign->value_length, assign->line, &produced)) return 0;
    // A blank expression writes no code, so the assignment is skipped rather than storing nothing.
    if (produced) EmitPopNC(assign->name, assign->name_length);
    return 1;
}

void tcCompileContext::EmitOutputFlags(tcFrag_SetOutputFlags* flags) {
    // Bits set in mask are replaced by values. For example, flags 3 with mask 2 and values 0 give
    // 1: output stays on and compression goes off.
    output_flags_ = (output_flags_ & ~static_cast<uint32_t>(flags->mask)) |
                    static_cast<uint32_t>(flags->values);
    // Only a change to compression reaches run time, as stdoutput with bit 1 of values; output on
    // or off only affects which HTML gets emitted.
    if (flags->mask & kCompressWhitespace) {
        EmitOpcode(kOpStdoutput);
        EmitInt32((flags->values >> 1) & 1);
    }
}

int tcCompileContext::EmitEval(tcFrag_Eval* eval) {
    bool produced = false;
    if (!CompileExpression(eval->expression, eval->expression_length, eval->line, &produced)) {
        return 0;
    }
    // The expression's value is written out only when it produced code.
    if (produced) EmitOpcode(kOpOut);
    return 1;
}
