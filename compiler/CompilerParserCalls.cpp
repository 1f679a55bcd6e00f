// Tag code of the loop-like blocks (ZkCOMMERCE, ZkIMPORT, ZkPOP, ZkCALL),
// ZkASYNCHRONOUS and ZkDO.
#include <cstdio>
#include <string>

#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"

namespace {

// The engine version TargetEngine falls back to when no application is attached; the engine
// thresholds used by EmitHttpCall are compared against it.
constexpr double kDefaultEngine = 5.52;
// Second argument to WriteVersion when a ZkCALL for an engine below 5 has six to eight attributes
// and uses kOpHttpCf.
constexpr int kVersionHttpCf = 4;
// Second argument to WriteVersion whenever a ZkCALL uses kOpHttpn with an operand count.
constexpr int kVersionHttpn = 7;
// Second argument to WriteVersion for a ZkASYNCHRONOUS block without slot 0, which emits kOpAsync.
constexpr int kVersionAsync = 11;
// Second argument to WriteVersion when slot 0 of ZkASYNCHRONOUS is set, which emits kOpAsyncn with
// operand 1.
constexpr int kVersionAsyncIsolation = 13;
// Tells OpenLoopLike to write a plain Jump instead of JumpWithOperand.
constexpr int kNoOperand = -1;

// ZkCALL slots.
enum { kCertFile = 5, kCertValue = 10, kFlags = 11, kPinAlgorithm = 12, kPinDigest = 13 };

}  // namespace

// The version as a decimal without trailing zeros or a trailing point.
std::string CompilerParser::TargetEngineText() const {
    char text[64];
    // "%f" always prints six decimals, so 5.52 becomes "5.520000" and is trimmed to "5.52", while
    // 5.0 becomes "5.000000", then "5.", then "5".
    snprintf(text, sizeof(text), "%f", TargetEngine());
    std::string result = text;
    if (result.find('.') != std::string::npos) {
        while (!result.empty() && result.back() == '0') result.pop_back();
        if (!result.empty() && result.back() == '.') result.pop_back();
    }
    return result;
}

double CompilerParser::TargetEngine() const {
    return application_ != nullptr ? application_->TargetEngineVersion() : kDefaultEngine;
}

// Pushes the block record and writes the opening opcode to the block's end
// and the label of its start.
int CompilerParser::OpenLoopLike(int stack, int opcode, int operand) {
    // One number names both the start and end labels of this block, and the post-increment gives
    // every block its own number.
    int number = label_counter_++;
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    // The record goes on the stack for this block kind, so stop tags and closing code can reach
    // the innermost open block of the kind through back().
    loop_stacks_[stack].push_back(std::make_unique<Resolution_Info>(number, CurrentLine(), file));
    if (operand == kNoOperand) {
        // The opening opcode targets the end label and the start label follows it, so the block
        // body is emitted directly after the opening opcode.
        opcodes_->Jump(opcode, kLabelEnd, number);
    } else {
        opcodes_->JumpWithOperand(opcode, kLabelEnd, number, operand);
    }
    opcodes_->Label(kLabelStart, number);
    return 0;
}

int CompilerParser::EmitCommerce() {
    // METHOD lives in slot 0, and the error code that Report returns becomes the tag's result.
    if (!SlotSet(0)) return Report(132, "ZkCOMMERCE tag requires METHOD attribute");
    // EmitRange(end, start) emits slots start through end-1, so here slots 0 to 2 are emitted.
    int result = slots_->EmitRange(3, 0);
    // An spush precedes the block opcode here, as it does in EmitHttpCall.
    opcodes_->Opcode(kOpSpush, 0, 0);
    // The result of OpenLoopLike is not checked because it always returns 0.
    OpenLoopLike(kLoopCommerce, kOpCommerce, kNoOperand);
    return result;
}

int CompilerParser::EmitPop() {
    // The four required attributes are checked together, and a single report names all of them.
    if (slots_->MissingRequired(4)) {
        return Report(141,
                      "ZkPOP requires the MAILHOST, LOGIN, PASSWORD, and DIRECTORY attributes");
    }
    // Slots 0 to 3 are emitted as the operands of kOpPop3.
    int result = slots_->EmitRange(4, 0);
    OpenLoopLike(kLoopPop, kOpPop3, kNoOperand);
    return result;
}

// The filter type of the slot's FILTER_TYPE attribute; type 2 is reported.
int CompilerParser::CheckedFilterType(int slot, int* type) {
    *type = slots_->Slot(slot).FilterType();
    // Every type other than 2 is handed back through *type without a report.
    if (*type != 2) return 0;
    int length = 0;
    const char* text = slots_->Slot(slot).TextData(&length);
    return Report(
        134, "Unknown filter type \"" + std::string(text != nullptr ? text : "", length) + "\"");
}

// Compiles the FILTER text of a slot; a braced variable filter names the
// variable to read.
int CompilerParser::CompileFilterSlot(int slot, int type) {
    AttributeValue& filter = slots_->Slot(slot);
    int length = 0;
    int braced = 0;
    // Without filter text the method returns 1 and reports nothing.
    if (filter.FilterText(&length, &braced) == nullptr) return 1;
    int result = filter.CompileFilter(this, type, braced);
    if (result != 0) return result;
    // The kind changes only after the filter compiled without error.
    if (braced && type == 0) filter.SetKind(AttributeValue::kReadVariable);
    return 0;
}

int CompilerParser::EmitImport() {
    int result = 0;
    // A missing attribute is held in result instead of returning, so the filter checks below still
    // run.
    if (slots_->MissingRequired(3)) {
        result = Report(137, "ZkIMPORT requires FILE, FIELDS, and DELIMITER attributes");
    }
    // Slot 3 holds the filter text and slot 4 holds its FILTER_TYPE; a filter adds one emitted
    // slot and selects kOpImportf.
    bool filtered = slots_->Slot(3).HasText();
    if (filtered) {
        int type = 0;
        int checked = CheckedFilterType(4, &type);
        if (checked != 0) return checked;
        result = CompileFilterSlot(3, type);
    }
    if (result != 0) return result;
    // Without a filter, slots 0 to 2 are emitted; with a filter, slots 0 to 3. The type slot 4 is
    // never emitted.
    result = slots_->EmitRange(filtered ? 4 : 3, 0);
    OpenLoopLike(kLoopImport, filtered ? kOpImportf : kOpImport, kNoOperand);
    return result;
}

int CompilerParser::EmitHttpCall() {
    if (!SlotSet(0) || !SlotSet(1))
        return Report(131, "ZkCALL tag requires ACTION and METHOD attributes");
    int count = 0;
    // count ends up one past the highest set slot; for example, with slots 0, 1 and 6 set, count
    // is 7.
    for (int i = 0; i <= kPinDigest; i++) {
        if (SlotSet(i)) count = i + 1;
    }
    int number = label_counter_++;
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    // The record is pushed inline instead of through OpenLoopLike because the request opcode is
    // only chosen after the checks below.
    loop_stacks_[kLoopCall].push_back(
        std::make_unique<Resolution_Info>(number, CurrentLine(), file));
    opcodes_->Opcode(kOpSpush, 0, 0);
    double engine = TargetEngine();
    int result = 0;
    // Engines below 5 keep fixed opcodes for up to 8 attributes; for example, count 7 on 4.x
    // writes version 4, emits slots 0 to 7 and uses kOpHttpCf.
    if (engine < 5 && count <= 8) {
        if (count <= 5) {
            // Slots 0 to 4 are always emitted, even when fewer are set.
            result = slots_->EmitRange(5, 0);
            opcodes_->Jump(kOpHttp, kLabelEnd, number);
        } else {
            // A return of 1 from WriteVersion abandons the tag.
            if (WriteVersion(1, kVersionHttpCf) == 1) return 1;
            result = slots_->EmitRange(8, 0);
            opcodes_->Jump(kOpHttpCf, kLabelEnd, number);
        }
    } else {
        // Attributes beyond HEADERS need the request with an operand count,
        // also when an older engine is the target.
        if (WriteVersion(1, kVersionHttpn) == 1) return 1;
        // The operand count is rounded up to 5 or 8; above 8 the exact count is kept, so a highest
        // set slot of 11 gives count 12.
        if (count <= 5) {
            count = 5;
        } else if (count <= 8) {
            count = 8;
        } else {
            // The version is formatted by TargetEngineText for the messages below, so 5.2 prints
            // as "5.2".
            std::string version = TargetEngineText();
            if (count > 10 && SlotSet(kCertFile) && SlotSet(kCertValue)) {
                return Report(221,
                              "ZkCALL tag may not have both CERTFILE and CERTVALUE attributes");
            }
            if (SlotSet(kCertValue) && engine < 5.24) {
                return Report(222, "Engine version " + version +
                                       " does not support the CERTVALUE attribute to ZkCALL");
            }
            if (count > 11 && SlotSet(kFlags) && engine < 5.32) {
                return Report(224, "Engine version " + version +
                                       " does not support the FLAGS attribute to ZkCALL");
            }
            if (count > 12) {
                bool algorithm = SlotSet(kPinAlgorithm);
                bool digest = SlotSet(kPinDigest);
                if ((algorithm || digest) && engine < 5.33) {
                    return Report(225, "Engine version " + version +
                                           " does not support the PIN-ALGORITHM / PIN-DIGEST "
                                           "attributes to ZkCALL");
                }
                // Setting only one of the pin pair is an error even on an engine that supports
                // both.
                if (algorithm != digest)
                    return Report(
                        226, "ZkCALL tag requires values for both PIN-ALGORITHM and PIN-DIGEST");
            }
        }
        result = slots_->EmitRange(count, 0);
        // The operand equals the number of slots just emitted.
        opcodes_->JumpWithOperand(kOpHttpn, kLabelEnd, number, count);
    }
    // The start label follows the request opcode, so the ZkCALL body comes next.
    opcodes_->Label(kLabelStart, number);
    return result;
}

int CompilerParser::EmitAsynchronous() {
    // The depth grows before the nesting check, so a rejected nested block still counts.
    async_depth_++;
    // Only one open asynchronous record is held at a time; it is a single pointer, not a stack.
    if (open_async_block_ != nullptr) return Report(162, "ZkASYNCHRONOUS blocks cannot be nested");
    int number = label_counter_++;
    int result = 0;
    if (!SlotSet(0)) {
        result = WriteVersion(1, kVersionAsync);
        opcodes_->Jump(kOpAsync, kLabelEnd, number);
    } else {
        result = WriteVersion(1, kVersionAsyncIsolation);
        int emitted = slots_->EmitRange(1, 0);
        // A WriteVersion failure takes precedence over the emission result.
        if (result == 0) result = emitted;
        opcodes_->JumpWithOperand(kOpAsyncn, kLabelEnd, number, 1);
    }
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    // Unlike the loop-like blocks, no start label is written and the record is not pushed on a
    // loop stack.
    open_async_block_ = std::make_unique<Resolution_Info>(number, CurrentLine(), file);
    return result;
}

int CompilerParser::EmitDo() {
    constexpr int kFile = 0;
    constexpr int kName = 1;
    constexpr int kValue = 2;
    if (!SlotSet(kFile)) {
        int reported = Report(133, "ZkDO requires FILE attribute");
        // Emission continues when Report returns zero.
        if (reported != 0) return reported;
    }
    if (SlotSet(kValue) && !SlotSet(kName)) {
        int reported =
            Report(2, "ZkDO has a VALUE attribute with no NAME attribute; discarding result");
        if (reported != 0) return reported;
    }
    // Only the FILE slot, slot 0, is emitted at this point.
    int result = slots_->EmitRange(kFile + 1, kFile);
    if (!SlotSet(kValue)) {
        opcodes_->Opcode(kOpDoFile, 0, 0);
        return result;
    }
    AttributeValue& value = slots_->Slot(kValue);
    int length = 0;
    const char* text = value.TextData(&length);
    // The expression check runs on a separate copy of the attribute's text.
    std::string copy(text != nullptr ? text : "", length);
    int checked = CheckFilterExpression(copy.data(), length, "ZkDO value");
    if (checked != 0) return checked;
    int made = value.SetFilterExpression(this);
    if (made != 0) return made;
    value.Emit(this, 0, 0, 0);
    opcodes_->Opcode(kOpDoFunction, 0, 0);
    // With a NAME, the function's result is assigned to that variable; otherwise kOpPop discards
    // it.
    if (SlotSet(kName)) return slots_->EmitAssignment(-1, kName, -1, -1, nullptr, 0);
    opcodes_->Opcode(kOpPop, 0, 0);
    return result;
}
