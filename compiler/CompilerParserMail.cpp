// Tag code of ZkSMTP (with a run-time test of the engine version), ZkCAPTURE,
// ZkLOCKFILE and the IDs and texts of ZkLOCALIZED.
#include <string>

#include "assembler/Opcode.h"
#include "compiler/AttributeValueList.h"
#include "compiler/CompilerParser.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"

namespace {

// Target engine version from which EmitSmtp emits only the extended request; older targets get a
// run-time test against zirkversion that pushes this same threshold as the text "5.18", so the two
// values must agree.
constexpr double kSmtpnEngine = 5.18;
constexpr int kVersionSmtpn = 10;
constexpr int kVersionCapture = 6;
// Defaulted to the constant "25" only when the extended request is built; it is also the first
// slot that the run-time branch for newer engines pushes.
constexpr int kPortSlot = 5;
constexpr int kLocalizedIdSlot = 3;
constexpr int kLanguageSlot = 2;
constexpr int kTestANew = 3;

}  // namespace

// Slots 0 to 4 make the plain request; any higher slot in use calls for kOpSmtpn, which takes
// every slot up to highest_used_ and their count as operand. Example: highest_used_ 7 pushes eight
// values and gives operand 8.
int AttributeValueList::EmitSmtp(int label) {
    OpcodeQueue* opcodes = parser_->Opcodes();
    int highest = highest_used_;
    if (highest <= 4) {
        EmitRange(5, 0);
        opcodes->Jump(kOpSmtp, CompilerParser::kLabelEnd, label);
        return 0;
    }
    if (!IsSet(kPortSlot))
        Slot(kPortSlot).SetConstant(parser_->InternString("25", 2, 1), AttributeValue::kConstant);
    if (parser_->TargetEngine() >= kSmtpnEngine) {
        parser_->WriteVersion(1, kVersionSmtpn);
        EmitRange(highest + 1, 0);
        opcodes->JumpWithOperand(kOpSmtpn, CompilerParser::kLabelEnd, label, highest + 1);
        return 0;
    }
    // Older engines take the plain request; newer ones, found at run time,
    // the one with the extra values.
    EmitRange(5, 0);
    // The kOpLt result picks the branch: the conditional jump goes to kTestANew, while falling
    // through emits the plain request and then jumps past the other branch to kLabelStart.
    int version = parser_->InternVariable("zirkversion", 11, AttributeValue::kSystemScope);
    opcodes->VariableOpcode(0, version, AttributeValue::kSystemScope, -1, 0);
    opcodes->TextOperand(kOpPushf, "5.18", 4, 0);
    opcodes->Opcode(kOpLt, 0, 0);
    opcodes->Jump(kOpJmpEq, kTestANew, label);
    opcodes->Jump(kOpSmtp, CompilerParser::kLabelEnd, label);
    opcodes->Jump(kOpJmp, CompilerParser::kLabelStart, label);
    opcodes->Label(kTestANew, label);
    EmitRange(highest + 1, kPortSlot);
    opcodes->JumpWithOperand(kOpSmtpn, CompilerParser::kLabelEnd, label, highest + 1);
    opcodes->Label(CompilerParser::kLabelStart, label);
    return 0;
}

// The current label_counter_ numbers the block, and open_mail_block_ records it with its line and
// file, which also makes CheckRequiredAttributes reject a nested ZkSMTP; the counter advances only
// after EmitSmtp succeeds.
int CompilerParser::EmitSmtpTag() {
    int number = label_counter_;
    int result = slots_->EmitSmtp(number);
    if (result != 0) return result;
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    open_mail_block_ = std::make_unique<Resolution_Info>(number, CurrentLine(), file);
    label_counter_++;
    return 0;
}

// A failed variable stops the tag only when ReportSlot returns nonzero. The label number is
// recorded without advancing label_counter_, and the value returned is WriteVersion's.
int CompilerParser::EmitCapture() {
    AttributeValue& variable = slots_->Slot(0);
    if (variable.EmitVariable(this) != 0) {
        int reported = ReportSlot(variable);
        if (reported != 0) return reported;
    }
    opcodes_->Opcode(kOpCapture, 0, 0);
    int result = WriteVersion(1, kVersionCapture);
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    capture_stack_.push_back(std::make_unique<Capture_Resolution_Info>(
        label_counter_, CurrentLine(), file, capture_saved_level_));
    return result;
}

int CompilerParser::EmitLockFile() {
    int result = slots_->EmitRange(1, 0);
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : "";
    loop_stacks_[kLoopLockFile].push_back(
        std::make_unique<Resolution_Info>(label_counter_, CurrentLine(), file));
    opcodes_->Opcode(kOpLockfile, 0, 0);
    return result;
}

// Without an ID, the file name plus the counter is used, e.g. "page.zk-0"; a repeated "greet"
// becomes, e.g., "greet-1". Each new ID is added with the current count as its index.
void CompilerParser::AssignLocalizedId() {
    AttributeValue& slot = slots_->Slot(kLocalizedIdSlot);
    int length = 0;
    const char* text = slot.TextData(&length);
    if (text == nullptr) {
        std::string path = tokenizer_ != nullptr ? tokenizer_->FileName() : std::string();
        MakeUniqueLocalizedId(slot, path);
        return;
    }
    std::string id(text, length);
    if (localized_ids_.Find(id.data(), length) >= 0) {
        MakeUniqueLocalizedId(slot, id);
        return;
    }
    localized_ids_.Add(id.data(), length, localized_ids_.Count());
}

// localized_id_counter_ is shared by both cases and rises on every call, so a suffix is not
// repeated within one parser.
void CompilerParser::MakeUniqueLocalizedId(AttributeValue& slot, const std::string& text) {
    std::string unique = text + "-" + std::to_string(localized_id_counter_++);
    slot.Clear();
    slot.SetText(unique.data(), static_cast<int>(unique.size()), AttributeValue::kConstant);
    localized_ids_.Add(unique.data(), static_cast<int>(unique.size()), localized_ids_.Count());
}

// The end of a ZkLOCALIZED-TEXT block: its text becomes the localized text
// of the block's language under the enclosing ZkLOCALIZED's ID.
int CompilerParser::EndLocalizedText() {
    int result = 0;
    if (!SlotSet(kLanguageSlot))
        result = Report(140, "ZkLOCALIZED-TEXT requires the LANGUAGE attribute");
    int id_length = 0;
    int language_length = 0;
    const AttributeValue* id = slots_->Peek(kLocalizedIdSlot);
    const AttributeValue* language = slots_->Peek(kLanguageSlot);
    const char* id_text = id != nullptr ? id->TextData(&id_length) : nullptr;
    const char* language_text =
        language != nullptr ? language->TextData(&language_length) : nullptr;
    if (id_text == nullptr || language_text == nullptr) return 1;
    if (result != 0) return result;
    WriteLocalized(language_text, language_length, id_text, id_length, localized_text_->data(),
                   static_cast<int>(localized_text_->size()));
    // Only LANGUAGE is cleared: the ID stays for the next ZkLOCALIZED-TEXT of the same block,
    // which must set its own language.
    slots_->Slot(kLanguageSlot).Clear();
    return 0;
}
