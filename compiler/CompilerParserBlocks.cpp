// Block structure: every opening and closing tag passes through `OpenTag`
// before its attributes. Blocks push a record on their stack when they open
// and pop it when they close; the stop and continue tags jump to the labels
// of the innermost record without popping it.
#include <string>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/TagIds.h"
#include "compiler/Tokenizer.h"

namespace {

// This is the starting capacity of each array block's dimension list. It grows by kDimensionGrowth
// entries at a time.
constexpr int kDimensionCapacity = 10;
constexpr int kDimensionGrowth = 10;
// WriteVersion receives this value when a second ZkLOCALIZED-TEXT appears in one block.
constexpr int kVersionLocalizedTexts = 8;
// This is the default output level inside ZkLOCALIZED-TEXT. A level attribute on the tag overrides
// it.
constexpr int kLocalizedTextLevel = 7;
// This is the output level used while a function body is compiled.
constexpr int kFunctionLevel = 3;

// Tags allowed inside ZkASSIGNARRAY and ZkREFERENCEARRAY blocks.
bool AllowedInArrayBlock(int tag) {
    // Array tags pass this check, so a nested one is reported by OpenBlock with code 120 rather
    // than 211.
    switch (tag) {
        case kTagComment:
        case kTagAssignArray:
        case kTagDimension:
        case kTagMember:
        case kTagReferenceArray:
        case kTagIfDef:
        case kTagIfNDef:
        case kTagAssembly:
            return true;
        default:
            return false;
    }
}

}  // namespace

int CompilerParser::OpenTag(int tag_id, int closing, int required, int optional, const char* name) {
    // Any attribute code pending from the previous tag is dropped before this tag's attributes
    // arrive.
    current_attribute_code_ = 0;
    if (closing) {
        // A closing tag gets id -1, which makes AttributeName skip its attributes.
        current_tag_id_ = -1;
        current_tag_name_ = nullptr;
    } else {
        current_tag_id_ = tag_id;
        current_tag_name_ = name;
        // A required count of -1 leaves the slots as they are. Otherwise slots_ is reset to
        // required + optional.
        if (required != -1) slots_->Reset(required + optional);
        // A condition given as literal text must not take the comparison count
        // of an expression compiled before it.
        comparison_count_ = 0;
    }
    int result = 0;
    // Only opening tags are checked, so CloseBlock always receives 0 from here.
    if (!closing && array_block_kind_ != 0 && !AllowedInArrayBlock(tag_id)) {
        result =
            Report(211, "This tag is not allowed in ZkASSIGNARRAY and ZkREFERENCEARRAY blocks");
    }
    // Block handling runs even after report 211. Its own nonzero result takes precedence.
    int own = closing ? CloseBlock(tag_id, result) : OpenBlock(tag_id);
    return own != 0 ? own : result;
}

int CompilerParser::JumpToTop(int stack, int opcode, int kind, int code, const char* message) {
    // The jump targets the innermost record's label and leaves the record on the stack.
    if (loop_stacks_[stack].empty()) return Report(code, message);
    opcodes_->Jump(opcode, kind, loop_stacks_[stack].back()->Label());
    return 0;
}

int CompilerParser::OpenBlock(int tag) {
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    switch (tag) {
        case kTagWhile: {
            // Each loop takes a fresh label number. Its record keeps that number with the line and
            // file for later reports.
            int number = label_counter_++;
            loop_stacks_[kLoopWhile].push_back(
                std::make_unique<Resolution_Info>(number, CurrentLine(), file));
            // Only WHILE places its start label here. LoopClose jumps back to that label with a
            // plain JMP.
            opcodes_->Label(kLabelStart, number);
            return 0;
        }
        case kTagFor:
        case kTagForEach: {
            int number = label_counter_++;
            int stack = tag == kTagFor ? kLoopFor : kLoopForEach;
            loop_stacks_[stack].push_back(
                std::make_unique<Resolution_Info>(number, CurrentLine(), file));
            return 0;
        }
        case kTagWhileStop:
            // The stop tags jump to the end label. WHILECONTINUE goes to the start label, while
            // FOR and FOREACH continue at their loop label.
            return JumpToTop(kLoopWhile, kOpJmp, kLabelEnd, 130,
                             "Found <ZkWHILESTOP> outside of a <ZkWHILE> block");
        case kTagWhileContinue:
            return JumpToTop(kLoopWhile, kOpJmp, kLabelStart, 198,
                             "Found <ZkWHILECONTINUE> outside of a <ZkWHILE> block");
        case kTagForStop:
            return JumpToTop(kLoopFor, kOpJmp, kLabelEnd, 205,
                             "Found <ZkFORSTOP> outside of a <ZkFOR> block");
        case kTagForContinue:
            return JumpToTop(kLoopFor, kOpJmp, kLabelLoop, 206,
                             "Found <ZkFORCONTINUE> outside of a <ZkFOR> block");
        case kTagForEachStop:
            return JumpToTop(kLoopForEach, kOpJmp, kLabelEnd, 201,
                             "Found <ZkFOREACHSTOP> outside of a <ZkFOREACH> block");
        case kTagForEachContinue:
            return JumpToTop(kLoopForEach, kOpJmp, kLabelLoop, 202,
                             "Found <ZkFOREACHCONTINUE> outside of a <ZkFOREACH> block");
        case kTagCallContinue:
        case kTagCommerceContinue:
        case kTagImportContinue:
        case kTagPopContinue: {
            struct Continue {
                int tag, stack, opcode, code;
                const char* message;
            };
            static const Continue kContinues[] = {
                {kTagCallContinue, kLoopCall, kOpHttpLoop, 199,
                 "Found <ZkCALLCONTINUE> outside of a <ZkCALL> block"},
                {kTagCommerceContinue, kLoopCommerce, kOpCommerceLoop, 200,
                 "Found <ZkCOMMERCECONTINUE> outside of a <ZkCOMMERCE> block"},
                {kTagImportContinue, kLoopImport, kOpImportLoop, 196,
                 "Found <ZkIMPORTCONTINUE> outside of a <ZkIMPORT> block"},
                {kTagPopContinue, kLoopPop, kOpPop3Loop, 197,
                 "Found <ZkPOPCONTINUE> outside of a <ZkPOP> block"},
            };
            for (const Continue& entry : kContinues) {
                if (entry.tag != tag) continue;
                int result =
                    JumpToTop(entry.stack, entry.opcode, kLabelStart, entry.code, entry.message);
                if (result == 0)
                    opcodes_->Jump(kOpJmp, kLabelEnd, loop_stacks_[entry.stack].back()->Label());
                return result;
            }
            return 0;
        }
        case kTagFunction:
            // Only one function may be open at a time.
            if (InFunction()) return Report(125, "Nested ZkFUNCTION declarations not supported");
            // Locals switch to freshly cleared function tables. The current level is saved so that
            // closing the function can restore it.
            current_local_table_ = &function_table_;
            current_scratch_table_ = &function_scratch_table_;
            function_table_.Clear();
            function_scratch_table_.Clear();
            function_saved_level_ = current_level_;
            SetOutputLevel(kFunctionLevel);
            return 0;
        case kTagFunctionReturn:
            return CheckFunctionReturn();
        case kTagLocalized:
            // The outer level is saved and the block body runs at level 0. Each block starts again
            // from text level 7 and a count of 0.
            localized_saved_level_ = current_level_;
            SetOutputLevel(0);
            localized_text_level_ = kLocalizedTextLevel;
            localized_text_count_ = 0;
            return 0;
        case kTagLocalizedToken:
            if (localized_text_ != nullptr)
                return Report(127, "Found ZkLOCALIZED-TOKEN inside a ZkLOCALIZED-TEXT block");
            return 0;
        case kTagLocalizedText:
            if (localized_text_ != nullptr)
                return Report(127, "Found ZkLOCALIZED-TEXT inside a ZkLOCALIZED-TEXT block");
            // A non-null buffer marks that a ZkLOCALIZED-TEXT is open. Both the token and the text
            // tags check it.
            localized_text_ = std::make_unique<std::string>();
            SetOutputLevel(localized_text_level_);
            // The first text in a block writes no version. The second and each later one write
            // version 8.
            if (++localized_text_count_ > 1) return WriteVersion(1, kVersionLocalizedTexts);
            return 0;
        case kTagAssignArray:
        case kTagReferenceArray:
            if (array_block_kind_ != 0) {
                return Report(120, tag == kTagAssignArray
                                       ? "Nested ZkASSIGNARRAY blocks are not allowed"
                                       : "Nested ZkREFERENCEARRAY blocks are not allowed");
            }
            // The value 1 marks assign and 2 marks reference. CloseArrayBlock checks that the
            // closing tag matches.
            array_block_kind_ = tag == kTagAssignArray ? 1 : 2;
            dimension_count_ = 0;
            // Every block gets a new dimension list, which CloseArrayBlock releases.
            dimension_list_ =
                std::make_unique<AttributeValueList>(this, kDimensionCapacity, kDimensionGrowth);
            return 0;
        case kTagInclude:
            // Interpretation is on for every ZkINCLUDE unless its INTERPRET attribute turns it
            // off.
            include_interpret_flag_ = 1;
            return 0;
        case kTagCapture:
            // The value -1 stays if no output level attribute saves a level.
            capture_saved_level_ = -1;
            return 0;
        case kTagExpression:
        case kTagAssembly:
            return Report(113, "Internal error: Unimplemented tag number " + std::to_string(tag));
        default:
            return 0;
    }
}

int CompilerParser::CloseBlock(int tag, int result) {
    switch (tag) {
        case kTagIf:
            return CloseIf();
        case kTagElse:
            return Report(176, "</ZkELSE> is not supported; use <ZkELSE> or <ZkELSE/>");
        case kTagImport:
            return LoopClose("ZkIMPORT", kLoopImport, kOpImportLoop);
        case kTagPop:
            return LoopClose("ZkPOP", kLoopPop, kOpPop3Loop);
        case kTagWhile:
            return LoopClose("ZkWHILE", kLoopWhile, kOpJmp);
        case kTagCall:
        case kTagCommerce: {
            bool call = tag == kTagCall;
            int closed = LoopClose(call ? "ZkCALL" : "ZkCOMMERCE", call ? kLoopCall : kLoopCommerce,
                                   call ? kOpHttpLoop : kOpCommerceLoop);
            // SPOP follows only when the loop actually closed.
            if (closed == 0) opcodes_->Opcode(kOpSpop, 0, 0);
            return closed;
        }
        case kTagSmtp:
            if (open_mail_block_ == nullptr)
                return Report(129, "Found </ZkSMTP> without <ZkSMTP> tag");
            // The end opcode and label are written, and the record released, only when no error
            // came in. With a block open, the return is 0 either way.
            if (result == 0) {
                opcodes_->Opcode(kOpSmtpEnd, 0, 0);
                opcodes_->Label(kLabelEnd, open_mail_block_->Label());
                open_mail_block_.reset();
            }
            return 0;
        case kTagFor:
        case kTagForEach: {
            int stack = tag == kTagFor ? kLoopFor : kLoopForEach;
            if (loop_stacks_[stack].empty()) {
                return Report(143,
                              tag == kTagFor
                                  ? "Found closing ZkFOR tag without matching start ZkFOR"
                                  : "Found closing ZkFOREACH tag without matching start ZkFOREACH");
            }
            // The label is read before the pop. FOR and FOREACH jump back to their loop label,
            // unlike LoopClose, which targets the start label.
            int number = loop_stacks_[stack].back()->Label();
            opcodes_->Jump(kOpJmp, kLabelLoop, number);
            opcodes_->Label(kLabelEnd, number);
            loop_stacks_[stack].pop_back();
            return 0;
        }
        case kTagFunction:
            if (!InFunction())
                return Report(124, "</ZkFUNCTION> found without matching <ZkFUNCTION>");
            EndFunction();
            // Locals go back to the global tables, and the level saved when the function opened is
            // restored.
            current_local_table_ = global_table_;
            current_scratch_table_ = &file_scratch_table_;
            SetOutputLevel(function_saved_level_);
            return 0;
        case kTagFunctionReturn: {
            // The return checks still run for the unsupported closing form. Report 176 takes
            // precedence if it returns nonzero.
            int checked = CheckFunctionReturn();
            int reported = Report(176,
                                  "</ZkFUNCTIONRETURN> is not supported; use <ZkFUNCTIONRETURN> or "
                                  "<ZkFUNCTIONRETURN/>");
            return reported != 0 ? reported : checked;
        }
        case kTagComment:
            return Report(121, "</ZkCOMMENT> found without matching <ZkCOMMENT>");
        case kTagLockFile:
            if (loop_stacks_[kLoopLockFile].empty()) {
                return Report(128, "Found end ZkLOCKFILE without matching start ZkLOCKFILE");
            }
            // The record is popped first, then LOCKFILE_END is written.
            loop_stacks_[kLoopLockFile].pop_back();
            opcodes_->Opcode(kOpLockfileEnd, 0, 0);
            return 0;
        case kTagLocalized:
            return CloseLocalized(result);
        case kTagLocalizedText: {
            // A closing tag with no open text does nothing.
            if (localized_text_ == nullptr) return 0;
            int ended = EndLocalizedText();
            localized_text_.reset();
            // The level goes back to 0, the level of the surrounding ZkLOCALIZED body.
            SetOutputLevel(0);
            return ended;
        }
        case kTagAssignArray:
        case kTagReferenceArray:
            return CloseArrayBlock(tag);
        case kTagCapture:
            return CloseCapture();
        case kTagAsynchronous:
            return CloseAsynchronous(result);
        case kTagIfDef:
        case kTagIfNDef:
            return CloseConditional(tag == kTagIfNDef ? kConditionalNotDefined
                                                      : kConditionalDefined);
        case kTagExpression:
        case kTagAssembly:
            return Report(113, "Internal error: Unimplemented tag number " + std::to_string(tag));
        default:
            return 0;
    }
}

int CompilerParser::LoopClose(const char* name, int stack, int opcode) {
    if (loop_stacks_[stack].empty()) {
        return Report(143,
                      std::string("Found closing ") + name + " tag without matching start " + name);
    }
    // The label number is read before the record is popped. For WHILE the opcode is a plain JMP
    // back to the start label that OpenBlock placed.
    int number = loop_stacks_[stack].back()->Label();
    loop_stacks_[stack].pop_back();
    opcodes_->Jump(opcode, kLabelStart, number);
    opcodes_->Label(kLabelEnd, number);
    return 0;
}

int CompilerParser::CheckFunctionReturn() {
    // Without an application there are no pedantic settings, so nothing is checked.
    if (application_ == nullptr) return 0;
    int warnings = application_->PedanticWarnings();
    int errors = application_->PedanticErrors();
    int result = 0;
    auto report = [&](int code, const char* message) {
        int reported = Report(code, message);
        if (reported != 0) result = reported;
    };
    if (!loop_stacks_[kLoopLockFile].empty()) {
        const char kLock[] = "ZkFUNCTIONRETURN found within a ZkLOCKFILE block";
        // The lock and capture cases may give both the warning and the error. The async case below
        // gives the error only when the warning bit is clear.
        if (warnings & CompilerApplication::kPedanticLock) report(7, kLock);
        if (errors & CompilerApplication::kPedanticLock) report(190, kLock);
    }
    if (!capture_stack_.empty()) {
        const char kCapture[] = "ZkFUNCTIONRETURN found within a ZkCAPTURE block";
        if (warnings & CompilerApplication::kPedanticCapture) report(12, kCapture);
        if (errors & CompilerApplication::kPedanticCapture) report(194, kCapture);
    }
    if (open_async_block_ != nullptr) {
        const char kAsync[] = "ZkFUNCTIONRETURN found within a ZkASYNC block";
        if (warnings & CompilerApplication::kPedanticAsync) {
            report(19, kAsync);
        } else if (errors & CompilerApplication::kPedanticAsync) {
            report(227, kAsync);
        }
    }
    // The result is the last nonzero report.
    return result;
}

int CompilerParser::CloseLocalized(int result) {
    // Slot 3 holds the block's ID.
    AttributeValue* id = slots_->Peek(3);
    int length = 0;
    const char* text = id != nullptr ? id->TextData(&length) : nullptr;
    if (text == nullptr) {
        // A tag inside the block cleared the ID: nothing is localized, but the
        // output level outside the block comes back, so that later text is kept.
        SetOutputLevel(localized_saved_level_);
        // This returns 1 without a report.
        return 1;
    }
    if (result == 0) {
        std::string key(text, length);
        int constant = InternString(key.data(), length, 1);
        // With slot 5 set, LOCALIZEV is written and its result is assigned into the slot 5
        // variable. Otherwise LOCALIZE is written.
        if (SlotSet(5)) {
            opcodes_->Opcode(kOpLocalizev, constant, 0);
            result = slots_->EmitAssignment(-1, 5, -1, -1, nullptr, 0);
        } else {
            opcodes_->Opcode(kOpLocalize, constant, 0);
        }
    }
    // The outer level is restored whether or not an error occurred.
    SetOutputLevel(localized_saved_level_);
    return result;
}

int CompilerParser::CloseArrayBlock(int tag) {
    bool assign = tag == kTagAssignArray;
    if (array_block_kind_ == 0) {
        return Report(119, assign
                               ? "Found </ZkASSIGNARRAY> without matching <ZkASSIGNARRAY>"
                               : "Found </ZkREFERENCEARRAY> without matching <ZkREFERENCEARRAY>");
    }
    // A closing tag of the other kind is refused, and the block stays open.
    if (array_block_kind_ != (assign ? 1 : 2)) {
        return Report(220, assign ? "Found </ZkASSIGNARRAY> while expecting </ZkREFERENCEARRAY>"
                                  : "Found </ZkREFERENCEARRAY> while expecting </ZkASSIGNARRAY>");
    }
    // Slots 0 to 3 and the dimension list, with its count, go to the emitter.
    int result = assign
                     ? slots_->EmitAssignment(0, 1, 2, 3, dimension_list_.get(), dimension_count_)
                     : slots_->EmitReference(0, 1, 2, 3, dimension_list_.get(), dimension_count_);
    // The block state is cleared whatever the emit result was.
    dimension_list_.reset();
    array_block_kind_ = 0;
    dimension_count_ = 0;
    return result;
}

int CompilerParser::CloseCapture() {
    if (capture_stack_.empty())
        return Report(195, "</ZkCAPTURE> found without matching <ZkCAPTURE>");
    // The record is moved off the stack before it is used.
    std::unique_ptr<Capture_Resolution_Info> record = std::move(capture_stack_.back());
    capture_stack_.pop_back();
    opcodes_->Opcode(kOpCaptureEnd, 0, 0);
    int saved = record->Value();
    // A saved value of -1 means there is no level to restore. Otherwise bit 2 of the saved level
    // is the STDOUTPUT operand: saved 4 gives 1, saved 3 gives 0.
    if (saved != -1) {
        opcodes_->Opcode(kOpStdoutput, (saved >> 2) & 1, 0);
        SetOutputLevel(saved);
    }
    return 0;
}

int CompilerParser::CloseAsynchronous(int result) {
    if (open_async_block_ == nullptr) {
        // The report appears only when async_depth_ is zero, but the result is 1 in both cases.
        if (async_depth_ == 0) Report(219, "Found </ZkASYNCHRONOUS> without <ZkASYNCHRONOUS> tag");
        result = 1;
    } else if (result == 0) {
        opcodes_->Opcode(kOpAsyncEnd, 0, 0);
        opcodes_->Label(kLabelEnd, open_async_block_->Label());
        open_async_block_.reset();
    }
    // The depth is decremented here but never below 0.
    if (async_depth_ > 0) async_depth_--;
    return result;
}

int CompilerParser::ReportFailure(int result, const AttributeValue& slot) {
    // A zero result passes through. A nonzero result is returned as it is unless the slot holds an
    // error, which is then reported and cleared.
    if (result == 0) return 0;
    if (slot.ErrorCode() == 0) return result;
    return ReportSlot(slot);
}
