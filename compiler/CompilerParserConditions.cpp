// Conditions and simple loops: ZkIF, ZkELSEIF, ZkELSE and the closing ZkIF
// with its chains, ZkWHILE, and the stop tags of the loop-like blocks.
#include "assembler/Opcode.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/TagIds.h"
#include "compiler/Tokenizer.h"

int CompilerParser::EmitWhile() {
    int result = slots_->EmitRange(1, 0);
    // The expression in slot 0 has been emitted, and EnsureCondition follows; the first failure of
    // the two becomes the result.
    int ensured = EnsureCondition();
    if (result == 0) result = ensured;
    // The ZkWHILE record is only read here, not popped.
    if (loop_stacks_[kLoopWhile].empty()) return Report(164, "Found </ZkWHILE> without <ZkWHILE>");
    // When the condition test sets the equal flag, control jumps to the loop's end label.
    opcodes_->Jump(kOpJmpEq, kLabelEnd, loop_stacks_[kLoopWhile].back()->Label());
    return result;
}

// `chain`: the label of the ZkIF that began a ZkELSEIF chain, -1 for a ZkIF.
int CompilerParser::EmitIf(int chain) {
    if (!SlotSet(0)) return Report(155, "ZkIF requires an EXPRESSION attribute");
    int result = slots_->EmitRange(1, 0);
    int ensured = EnsureCondition();
    if (result == 0) result = ensured;
    int number = label_counter_++;
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    if_stack_.push_back(std::make_unique<If_Resolution_Info>(number, CurrentLine(), file, chain));
    // When the test sets the equal flag, control goes to the start label, which is placed at the
    // ELSE or at the closing ZkIF.
    opcodes_->Jump(kOpJmpEq, kLabelStart, number);
    return result;
}

int CompilerParser::EmitElse() {
    if (if_stack_.empty()) return Report(122, "ZkELSE without ZkIF");
    If_Resolution_Info& top = *if_stack_.back();
    // The branch just finished jumps past the ELSE body, and the false branch of the condition
    // lands at the start label.
    opcodes_->Jump(kOpJmp, kLabelEnd, top.Label());
    opcodes_->Label(kLabelStart, top.Label());
    // The labels are written before this check, so a second ZkELSE still emits them.
    if (top.MarkElse()) return Report(123, "Too many ZkELSE clauses");
    return 0;
}

int CompilerParser::EmitElseIf() {
    int result = EmitElse();
    if (result != 0) return result;
    if (if_stack_.empty()) return Report(174, "ZkELSEIF without matching ZkIF");
    const If_Resolution_Info& top = *if_stack_.back();
    // Every ZkELSEIF in a chain carries the label of the first ZkIF. For example, ZkIF 7 followed
    // by two ZkELSEIF tags gives records 8 and 9, each with value 7.
    return EmitIf(top.Value() == -1 ? top.Label() : top.Value());
}

// One closing ZkIF closes a whole ZkELSEIF chain.
int CompilerParser::CloseIf() {
    if (if_stack_.empty()) return Report(126, "</ZkIF> found without matching ZkIF");
    while (!if_stack_.empty()) {
        std::unique_ptr<If_Resolution_Info> record = std::move(if_stack_.back());
        if_stack_.pop_back();
        // A record without an ELSE gets its start label here, so a false condition falls through
        // to the end. A record whose ELSE already wrote the start label gets only its end label.
        if (!record->MarkElse()) opcodes_->Label(kLabelStart, record->Label());
        opcodes_->Label(kLabelEnd, record->Label());
        // Popping stops at the record with value -1, the ZkIF that opened the chain.
        if (record->Value() == -1) break;
    }
    return 0;
}

int CompilerParser::EmitStopTag(int tag) {
    switch (tag) {
        case kTagImportStop:
            // Each stop tag jumps to the end label of the innermost open block of its kind.
            return JumpToTop(kLoopImport, kOpImportStop, kLabelEnd, 155,
                             "ZkIMPORTSTOP not in ZkIMPORT block");
        case kTagPopStop:
            return JumpToTop(kLoopPop, kOpPop3Stop, kLabelEnd, 160, "ZkPOPSTOP not in ZkPOP block");
        case kTagCallStop:
            return JumpToTop(kLoopCall, kOpHttpStop, kLabelEnd, 147,
                             "ZkCALLSTOP not in ZkCALL block");
        case kTagCommerceStop:
            return JumpToTop(kLoopCommerce, kOpCommerceStop, kLabelEnd, 150,
                             "ZkCOMMERCESTOP not in ZkCOMMERCE block");
        case kTagPopDelete:
            if (loop_stacks_[kLoopPop].empty())
                return Report(159, "ZkPOPDELETE not in ZkPOP block");
            // ZkPOPDELETE writes only its opcode and does not jump.
            return opcodes_->Opcode(kOpPop3Delete, 0, 0);
        default:
            // Tags not handled here emit nothing and succeed.
            return 0;
    }
}
