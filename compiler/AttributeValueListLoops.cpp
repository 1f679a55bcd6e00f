// The loop headers of ZkFOR and ZkFOREACH, around hidden scratch locals of
// the function or file. The header's own opcodes, jumps and labels go
// straight to the back end; slot values pass through the opcode queue, which
// is in pass-through mode whenever a tag completes.
#include "assembler/Opcode.h"
#include "compiler/AttributeValueList.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"

namespace {

constexpr int kLocal = AttributeValue::kLocalScope;
// Engines below this version are compiled with a run-time test. VersionTest pushes the same value
// as the text "5.07", so the two must change together.
constexpr double kArrayRangeEngine = 5.07;

// ZkFOR slots.
enum { kForIndex = 0, kForFirst = 1, kForNext = 2, kForLast = 3, kForCount = 4, kForExpr = 5 };
// ZkFOREACH slots.
enum {
    kEachIterator = 0,
    kEachArray = 1,
    kEachFirst = 2,
    kEachNext = 3,
    kEachLast = 4,
    kEachIndex = 5,
    kEachCount = 6,
};

// Writes the header's instructions to the parser's back end.
class Header {
   public:
    explicit Header(CompilerParser* parser) : parser_(parser) {}

    void Op(int opcode) { parser_->WriteOpcode(opcode, 0, 0); }
    void PushInteger(int value) { parser_->WriteOpcode(kOpPushi, value, 0); }
    void PushLocal(int id) { parser_->WriteVariableOpcode(0, id, kLocal, -1, 0); }
    void PopLocal(int id) { parser_->WriteVariableOpcode(1, id, kLocal, -1, 0); }
    // Pops the value on the stack into the scratch local by reference, which binds the scratch to
    // the variable just pushed.
    void ReferLocal(int id) { parser_->WriteVariableOpcode(1, id, kLocal, -1, 1); }
    void Jump(int opcode, int kind, int number) { parser_->WriteJump(opcode, kind, number); }
    void Label(int kind, int number) { parser_->WriteLabel(kind, number); }
    void Call(const char* name, int length, int arguments) {
        parser_->DeclareFunctionCall(name, length, arguments);
    }
    // `pushl i`, `pushl l`, `le`, `jmp_eq` to the loop's end.
    void TestLast(int index, int last, int number) {
        PushLocal(index);
        PushLocal(last);
        Op(kOpLe);
        Jump(kOpJmpEq, CompilerParser::kLabelEnd, number);
    }
    // The run-time test of the engine version: jumps to `label` on engines
    // that have the array range functions.
    void VersionTest(int label, int number) {
        int version = parser_->InternVariable("zirkversion", 11, AttributeValue::kSystemScope);
        parser_->WriteVariableOpcode(0, version, AttributeValue::kSystemScope, -1, 0);
        parser_->WriteTextOperand(kOpPushf, "5.07", 4, 0);
        Op(kOpGe);
        Jump(kOpJmpNe, label, number);
    }

   private:
    CompilerParser* parser_;
};

// Labels of the version tests.
constexpr int kTestANew = 3;
// Label kinds used only by the version tests. Each is numbered with the loop's label, so separate
// loops get separate labels.
constexpr int kTestALoop = 4;
constexpr int kTestBNew = 5;
constexpr int kTestBLoop = 6;

}  // namespace

// Emits the start value, then a jump over the step to the test; the step sits at the loop label
// and falls into the test at the start label. COUNT takes precedence: the count is stored once,
// the index starts at 1, and the test is index <= count, so FIRST, LAST and EXPR are ignored.
// Example: COUNT 3 with no NEXT runs the index through 1, 2 and 3, and the loop ends when it
// reaches 4.
int AttributeValueList::EmitFor(int depth, int label) {
    Header header(parser_);
    int index = parser_->ScratchVariable("for_index", label);
    bool counted = IsSet(kForCount);
    int count = counted ? parser_->ScratchVariable("for_count", depth) : -1;
    // When INDEX is set, the scratch index becomes a reference to that variable, so the loop
    // counter is seen through it.
    if (IsSet(kForIndex)) {
        AttributeValue& variable = Slot(kForIndex);
        if (variable.EmitVariable(parser_) != 0) {
            int reported = parser_->ReportSlot(variable);
            if (reported != 0) return reported;
        }
        header.ReferLocal(index);
    }
    // Start value.
    if (counted) {
        EmitSlot(kForCount, 0, 0, 0);
        header.PushInteger(0);
        header.Op(kOpBitor);
        header.PopLocal(count);
        header.PushInteger(1);
    } else if (IsSet(kForFirst)) {
        EmitSlot(kForFirst, 0, 0, 0);
    } else {
        header.PushInteger(1);
    }
    header.PopLocal(index);
    header.Jump(kOpJmp, CompilerParser::kLabelStart, label);
    header.Label(CompilerParser::kLabelLoop, label);
    // Step.
    if (IsSet(kForNext)) {
        EmitSlot(kForNext, 0, 0, 0);
    } else {
        header.PushLocal(index);
        header.PushInteger(1);
        header.Op(kOpAdd);
    }
    header.PopLocal(index);
    header.Label(CompilerParser::kLabelStart, label);
    // Test.
    if (counted) {
        header.TestLast(index, count, label);
    } else if (IsSet(kForExpr)) {
        EmitSlot(kForExpr, 0, 0, 0);
        header.Jump(kOpJmpEq, CompilerParser::kLabelEnd, label);
    } else {
        header.PushLocal(index);
        EmitSlot(kForLast, 0, 0, 0);
        header.PushInteger(0);
        header.Op(kOpBitor);
        header.Op(kOpLe);
        header.Jump(kOpJmpEq, CompilerParser::kLabelEnd, label);
    }
    return 0;
}

// COUNT overrides LAST, FIRST and NEXT: the last index is COUNT, and the index runs from 1 in
// steps of 1. Without COUNT, FIRST and NEXT give the index directly; otherwise the array functions
// find the first and next existing element. For engines older than kArrayRangeEngine, both
// searches are emitted in two forms, an element-by-element scan and the range-function form, and
// the choice is made at run time.
int AttributeValueList::EmitForeach(int depth, int label) {
    Header header(parser_);
    int array = parser_->ScratchVariable("foreach_array", depth);
    int index = parser_->ScratchVariable("foreach_index", label);
    int last = parser_->ScratchVariable("foreach_last", depth);
    bool version_test = parser_->TargetEngine() < kArrayRangeEngine;
    // Binds a scratch local to the variable of a slot; a failure whose report returns nonzero
    // stops the header.
    auto bind = [&](int slot, int scratch) {
        AttributeValue& variable = Slot(slot);
        if (variable.EmitVariable(parser_) != 0) {
            int reported = parser_->ReportSlot(variable);
            if (reported != 0) return reported;
        }
        header.ReferLocal(scratch);
        return 0;
    };
    if (IsSet(kEachIndex)) {
        int result = bind(kEachIndex, index);
        if (result != 0) return result;
    }
    // The array slot is bound unconditionally, after the optional INDEX.
    int result = bind(kEachArray, array);
    if (result != 0) return result;
    // Last index.
    if (IsSet(kEachCount) || IsSet(kEachLast)) {
        EmitSlot(IsSet(kEachCount) ? kEachCount : kEachLast, 0, 0, 0);
        header.PushInteger(0);
        header.Op(kOpBitor);
    } else {
        header.PushLocal(array);
        header.Call("zirk_array_max", 14, 1);
    }
    header.PopLocal(last);
    // First index.
    if (IsSet(kEachCount)) {
        header.PushInteger(1);
        header.PopLocal(index);
    } else if (IsSet(kEachFirst)) {
        EmitSlot(kEachFirst, 0, 0, 0);
        header.PopLocal(index);
    } else {
        // The old scan tries 1, 2 and so on until zirk_element_exists succeeds, which jumps
        // straight to the loop start, or until the index passes last. It leaves only by those
        // jumps, so the range-function code after kTestANew runs only when the version test jumps
        // there.
        if (version_test) {
            header.VersionTest(kTestANew, label);
            header.PushInteger(1);
            header.PopLocal(index);
            header.Label(kTestALoop, label);
            header.TestLast(index, last, label);
            header.PushLocal(array);
            header.PushLocal(index);
            header.Call("zirk_element_exists", 19, 2);
            header.Jump(kOpJmpNe, CompilerParser::kLabelStart, label);
            header.PushLocal(index);
            header.PushInteger(1);
            header.Op(kOpAdd);
            header.PopLocal(index);
            header.Jump(kOpJmp, kTestALoop, label);
            header.Label(kTestANew, label);
        }
        header.PushLocal(array);
        header.Call("zirk_array_min", 14, 1);
        header.PopLocal(index);
        header.PushLocal(index);
        // An index from zirk_array_min that triggers this jmp_le ends the loop before its first
        // pass.
        header.Jump(kOpJmpLe, CompilerParser::kLabelEnd, label);
    }
    // The FIRST path and the range-function path meet the last-index check here, then jump over
    // the step code to the start label.
    header.TestLast(index, last, label);
    header.Jump(kOpJmp, CompilerParser::kLabelStart, label);
    header.Label(CompilerParser::kLabelLoop, label);
    // Next index.
    if (IsSet(kEachCount)) {
        header.PushLocal(index);
        header.PushInteger(1);
        header.Op(kOpAdd);
        header.PopLocal(index);
    } else if (IsSet(kEachNext)) {
        EmitSlot(kEachNext, 0, 0, 0);
        header.PopLocal(index);
    } else {
        // The step mirrors the first-index search: the old scan moves to index+1 before each
        // existence test, while the new form asks zirk_array_next for the element after index.
        if (version_test) {
            header.VersionTest(kTestBNew, label);
            header.Label(kTestBLoop, label);
            header.PushLocal(index);
            header.PushInteger(1);
            header.Op(kOpAdd);
            header.PopLocal(index);
            header.TestLast(index, last, label);
            header.PushLocal(array);
            header.PushLocal(index);
            header.Call("zirk_element_exists", 19, 2);
            header.Jump(kOpJmpNe, CompilerParser::kLabelStart, label);
            header.Jump(kOpJmp, kTestBLoop, label);
            header.Label(kTestBNew, label);
        }
        header.PushLocal(array);
        header.PushLocal(index);
        header.Call("zirk_array_next", 15, 2);
        header.PopLocal(index);
        header.PushLocal(index);
        header.Jump(kOpJmpLe, CompilerParser::kLabelEnd, label);
    }
    // Step paths that fall through get the last-index check here, before the element is bound at
    // the start label.
    header.TestLast(index, last, label);
    header.Label(CompilerParser::kLabelStart, label);
    // The iterator becomes a reference to the element.
    header.PushLocal(array);
    header.PushLocal(index);
    header.Op(kOpElem);
    // Iterator failures are reported only here, after every jump and label of the header has
    // already been written.
    AttributeValue& iterator = Slot(kEachIterator);
    if (iterator.EmitVariable(parser_) != 0) {
        int reported = parser_->ReportSlot(iterator);
        if (reported != 0) return reported;
    }
    header.Op(kOpRefer);
    return 0;
}
