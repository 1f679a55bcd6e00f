// The end of the input: after the last file every block still open is
// reported, every called function is resolved against the functions the
// sources define and the builtin functions of the -b libraries (an unknown
// one gets an unresolved stub and an error), argument counts are checked, the
// builtin functions used are declared as external, and the end comment closes
// the output.
#include "compiler/CompilerParser.h"
#include "compiler/ExternalCallManager.h"
#include "compiler/Tokenizer.h"

// The index maps the name to the slot the record is about to take, which is the vector's size
// before the push. The count set here is replaced once EmitFunction has parsed the parameters.
void CompilerParser::RecordDefinedFunction(const char* name, int length, int parameter_count) {
    const char* file = tokenizer_ != nullptr ? tokenizer_->FileName().c_str() : nullptr;
    auto record = std::make_unique<Function_Resolution_Info>(CurrentLine(), name, length, file);
    record->SetCount(parameter_count);
    defined_function_index_.Add(name, length, static_cast<int>(defined_functions_.size()));
    defined_functions_.push_back(std::move(record));
}

// Returns the script-defined function's record. Returns null when the name has no entry or its
// index falls outside the vector.
const Function_Resolution_Info* CompilerParser::DefinedFunction(const std::string& name) const {
    int index = defined_function_index_.Find(name.data(), static_cast<int>(name.size()));
    if (index < 0 || index >= static_cast<int>(defined_functions_.size())) return nullptr;
    return defined_functions_[index].get();
}

// Reports each record still on the stack with error 165, from the innermost outward, at the
// record's own line and file. It then empties the stack and returns 1. An empty stack returns the
// incoming result unchanged, so the calls can be chained.
template <class Record>
int CompilerParser::ReportUnclosedBlocks(std::vector<std::unique_ptr<Record>>& stack,
                                         const char* name, int result) {
    if (stack.empty()) return result;
    std::string message = std::string("Found <") + name + "> without matching </" + name + ">";
    while (!stack.empty()) {
        const Record& record = *stack.back();
        Report(165, message, record.Line(), record.File().c_str());
        stack.pop_back();
    }
    return 1;
}

int CompilerParser::ReportUnclosedConditionals(int result) {
    if (conditional_stack_.empty()) return result;
    while (!conditional_stack_.empty()) {
        const Ifdef_Resolution_Info& record = *conditional_stack_.back();
        // Negated() picks the tag the message names: ZkIFNDEF or ZkIFDEF.
        const char* name = record.Negated() == kConditionalNotDefined ? "ZkIFNDEF" : "ZkIFDEF";
        Report(165, std::string("Found <") + name + "> without matching </" + name + ">",
               record.Line(), record.File().c_str());
        conditional_stack_.pop_back();
    }
    // No block is left to drop code for.
    ResumeCodeGeneration();
    return 1;
}

// Reports in a fixed order: ZkIF, the conditionals, the loop kinds in the table's order,
// ZkCAPTURE, ZkFOR and ZkFOREACH. After those come an open ZkSMTP block, an open ZkASYNCHRONOUS
// block and an unfinished function. For those last three the result becomes Report's return value.
int CompilerParser::ReportOpenBlocks(int result) {
    result = ReportUnclosedBlocks(if_stack_, "ZkIF", result);
    result = ReportUnclosedConditionals(result);
    // Pairs an index of loop_stacks_ with the tag its message names. ZkFOR and ZkFOREACH are
    // reported separately, after ZkCAPTURE.
    static const struct {
        int stack;
        const char* name;
    } kLoops[] = {
        {kLoopCommerce, "ZkCOMMERCE"}, {kLoopImport, "ZkIMPORT"}, {kLoopPop, "ZkPOP"},
        {kLoopLockFile, "ZkLOCKFILE"}, {kLoopWhile, "ZkWHILE"},   {kLoopCall, "ZkCALL"},
    };
    for (const auto& loop : kLoops)
        result = ReportUnclosedBlocks(loop_stacks_[loop.stack], loop.name, result);
    result = ReportUnclosedBlocks(capture_stack_, "ZkCAPTURE", result);
    result = ReportUnclosedBlocks(loop_stacks_[kLoopFor], "ZkFOR", result);
    result = ReportUnclosedBlocks(loop_stacks_[kLoopForEach], "ZkFOREACH", result);
    if (open_mail_block_ != nullptr) {
        result = Report(165, "<ZkSMTP> tag without matching </ZkSMTP>", open_mail_block_->Line(),
                        open_mail_block_->File().c_str());
    }
    if (open_async_block_ != nullptr) {
        result = Report(165, "<ZkASYNCHRONOUS> tag without matching </ZkASYNCHRONOUS>",
                        open_async_block_->Line(), open_async_block_->File().c_str());
    }
    if (InFunction()) result = Report(166, "Reached end of file without finding </ZkFUNCTION>");
    return result;
}

// Walks every recorded call in order. The expected count comes from the script definition first,
// then from the builtin table. An unknown name gets a stub taking that call's argument count, plus
// error 167, on its first call only. Every call of an unknown name expects its own count, so none
// of them raises a mismatch.
int CompilerParser::ResolveCalls(int result) {
    bool mismatch_reported = false;
    for (const Function_Resolution_Info* call : call_list_) {
        const std::string& name = call->Name();
        int length = static_cast<int>(name.size());
        int expected = call->Count();
        const Function_Resolution_Info* defined = DefinedFunction(name);
        ExternalCall* builtin = defined == nullptr && external_calls_ != nullptr
                                    ? external_calls_->Find(name.data(), length)
                                    : nullptr;
        if (defined != nullptr) {
            expected = defined->Count();
        } else if (builtin != nullptr) {
            expected = static_cast<int>(builtin->Row()->parameter_count);
        } else if (reported_names_.Find(name.data(), length) < 0) {
            reported_names_.Add(name.data(), length, reported_names_.Count());
            // A stub keeps the output complete for every call of the name.
            BeginFunction(name.data(), length, 1, -1, -1, -1);
            BeginFile();
            // Stub parameters are named param1, param2 and so on, numbered from 1 and declared by
            // value.
            for (int i = 1; i <= call->Count(); i++) {
                std::string parameter = "param" + std::to_string(i);
                DeclareParameter(parameter.data(), static_cast<int>(parameter.size()), i, 1);
            }
            EndFunction();
            result = Report(
                167,
                "Function name '" + name + "' not defined nor recognized as an external function.",
                call->Line(), call->File().c_str());
        }
        // Count mismatches are reported only while no other error stands, or once a first mismatch
        // has been reported. Example: f defined with 3 parameters and called as f(a, b) gives
        // error 180, "takes 3 parameters, called with 2".
        if ((result == 0 || mismatch_reported) && expected != call->Count()) {
            result = Report(180,
                            "Function \"" + name + "\" takes " + std::to_string(expected) +
                                " parameters, called with " + std::to_string(call->Count()) +
                                " parameters",
                            call->Line(), call->File().c_str());
            mismatch_reported = true;
        }
    }
    return result;
}

// Declares, with flags 2, each builtin the sources call but don't define themselves. called_names_
// holds one record per name, so no builtin is declared twice. Parameter ids start at 0, and a
// kByReference parameter gets by_value 0.
void CompilerParser::DeclareBuiltinFunctions() {
    if (external_calls_ == nullptr) return;
    for (const Function_Resolution_Info* first_call : called_names_) {
        const std::string& name = first_call->Name();
        if (DefinedFunction(name) != nullptr) continue;
        ExternalCall* builtin = external_calls_->Find(name.data(), static_cast<int>(name.size()));
        if (builtin == nullptr) continue;
        const BuiltinFunctionEntry* row = builtin->Row();
        BeginFunction(name.data(), static_cast<int>(name.size()), 2, -1, -1, -1);
        // A row with no parameter array declares no parameters, whatever its count says.
        for (uint32_t i = 0; i < row->parameter_count && row->parameters != nullptr; i++) {
            const BuiltinParameterEntry& parameter = row->parameters[i];
            int by_value = (parameter.flags & BuiltinParameterEntry::kByReference) ? 0 : 1;
            DeclareParameter(parameter.name, static_cast<int>(parameter.name_length),
                             static_cast<int>(i), by_value);
        }
        EndFunction();
    }
}

// Runs the end checks in order: open blocks, then call resolution (which emits stubs), then
// builtin declarations. Builtins are declared even after errors, but the end comment is written
// only when the result is 0.
int CompilerParser::EndOfInput(int had_errors) {
    // An included file ends inside its includer: nothing is closed yet.
    if (!IncludeStack().empty()) return had_errors;
    int result = ReportOpenBlocks(had_errors);
    result = ResolveCalls(result);
    DeclareBuiltinFunctions();
    if (result == 0) EndOfFileComment();
    return result;
}
