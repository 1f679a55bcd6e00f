// Conditional compilation: <ZkIFDEF> and <ZkIFNDEF> blocks test a token
// given with -D. A false block is still scanned and checked, with every
// diagnostic, but its output goes to a null sink: from the opening of the
// outermost false block to its closing tag the back end writes into a
// NullCompilerOutput, and no constant or variable is declared meanwhile.
#include "assembler/Opcode.h"
#include "compiler/CompilerApplication.h"
#include "compiler/CompilerParser.h"
#include "compiler/NullCompilerOutput.h"
#include "compiler/OpcodeQueue.h"
#include "compiler/Tokenizer.h"

namespace {

// With this token defined, entering and leaving a false block is reported.
constexpr char kDebugToken[] = "DEBUG_ZIRK_COMPILER";

}  // namespace

int CompilerParser::OpenConditional(int kind) {
    int length = 0;
    const AttributeValue* name = slots_->Peek(0);
    const char* text = name != nullptr ? name->TextData(&length) : nullptr;
    // Without a NAME nothing is defined.
    bool defined =
        text != nullptr && application_ != nullptr && application_->IsDefined(text, length);
    int active = (kind == kConditionalNotDefined) ? !defined : defined;
    // Inside a false block every block is false, and generation is already
    // suspended.
    bool suspended = !GeneratingCode();
    if (suspended) active = 0;
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : nullptr;
    conditional_stack_.push_back(
        std::make_unique<Ifdef_Resolution_Info>(CurrentLine(), file, active, kind));
    if (active || suspended) return 0;
    suspended_null_output_ = std::make_unique<NullCompilerOutput>();
    saved_suspended_output_ = SetOutput(suspended_null_output_.get());
    suspended_last_line_ = last_line_;
    suspended_file_ = tokenizer_ != nullptr ? tokenizer_->FileName() : std::string();
    if (application_ != nullptr && application_->IsDefined(kDebugToken, sizeof(kDebugToken) - 1)) {
        Report(14, "Code generation suspending (entering false ZkIFDEF block)");
    }
    return 0;
}

int CompilerParser::CloseConditional(int kind) {
    const char* closing = kind == kConditionalNotDefined ? "</ZkIFNDEF>" : "</ZkIFDEF>";
    if (conditional_stack_.empty()) {
        return Report(113, std::string(closing) + " found with no matching " +
                               (kind == kConditionalNotDefined ? "<ZkIFNDEF>" : "<ZkIFDEF>"));
    }
    std::unique_ptr<Ifdef_Resolution_Info> record = std::move(conditional_stack_.back());
    conditional_stack_.pop_back();
    if (record->Negated() != kind) {
        // The record is dropped; generation stays as it is.
        return Report(113, std::string(closing) + " found when expecting " +
                               (kind == kConditionalNotDefined ? "</ZkIFDEF>" : "</ZkIFNDEF>"));
    }
    bool outer_active = conditional_stack_.empty() || conditional_stack_.back()->Active();
    if (!record->Active() && outer_active && !GeneratingCode()) {
        if (application_ != nullptr &&
            application_->IsDefined(kDebugToken, sizeof(kDebugToken) - 1)) {
            Report(14, "Code generation restarting");
        }
        ResumeCodeGeneration();
        // The block ended in another file than it began in: the output learns
        // which file the code comes from now.
        if (tokenizer_ != nullptr && tokenizer_->FileName() != suspended_file_) {
            const std::string& path = tokenizer_->FileName();
            ForgetLastLine();
            opcodes_->Opcode(kOpSourcefile,
                             InternString(path.data(), static_cast<int>(path.size()), 0), 0);
        }
    }
    return 0;
}

void CompilerParser::ResumeCodeGeneration() {
    if (saved_suspended_output_ == nullptr) return;
    // An expression whose end was never reached (the scan stopped inside it)
    // still writes into its attribute's buffer: the null output is the one it
    // saved.
    RestoreOutput();
    SetOutput(saved_suspended_output_);
    saved_suspended_output_ = nullptr;
    // Only the output made for the suspension is deleted, whatever was current.
    suspended_null_output_.reset();
    // The `lineno` instructions of the dropped code never reached the output.
    last_line_ = suspended_last_line_;
}
