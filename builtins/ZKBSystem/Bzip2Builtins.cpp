// bzip2_compress, bzip2_decompress and bzip2_last_error: whole texts through a Bzip2Run, with no
// copy of the input.
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBSystem/Bzip2Run.h"
#include "builtins/ZKBSystem/SystemBuiltins.h"

namespace {

// Ends a call that threw as a failure with the reason as the last error.
auto FailCall(zkProgram program, zkVariable result) {
    // The lambda captures by value, so it outlives FailCall's frame.
    return [program, result](const char* reason) {
        // Stores the thrown reason as the error that bzip2_last_error reports.
        SetBzip2Error(program, reason);
        zkVariable_SetValue_Integer(result, 0);
    };
}

}  // namespace

void bi_bzip2_compress(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    GuardBuiltin(
        [&] {
            int length = 0;
            const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
            int block_size = zkVariable_Value_Integer(zkVariableHash_Index(parameters, 1));
            // The compressor accepts only block sizes 1 to 9; anything else fails here before a
            // run starts.
            if (block_size < 1 || block_size > 9) {
                SetBzip2Error(program, "Block size must be between 1 and 9 inclusive");
                zkVariable_SetValue_Integer(result, 0);
                return;
            }
            Bzip2Run run(program);
            // Failed copies the run's error into the last error and sets result to 0.
            if (!run.Compress(data, length, block_size)) return run.Failed(result);
            // Parameter 2 receives the compressed text without a copy, and result becomes 1.
            run.HandOver(zkVariableHash_Index(parameters, 2), result);
        },
        FailCall(program, result));
}

void bi_bzip2_decompress(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    GuardBuiltin(
        [&] {
            int length = 0;
            const char* data = zkVariable_Value(zkVariableHash_Index(parameters, 0), &length);
            Bzip2Run run(program);
            if (!run.Decompress(data, length)) return run.Failed(result);
            // For decompression the output is parameter 1.
            run.HandOver(zkVariableHash_Index(parameters, 1), result);
        },
        FailCall(program, result));
}

void bi_bzip2_last_error(zkProgram program, zkVariableHash, zkVariable result, void**) {
    // With no program there is no error to read, so result is left untouched.
    if (program == nullptr) return;
    GuardBuiltin(
        [&] {
            const char* text = Bzip2Error(program);
            // A null error text is reported as the empty string.
            zkVariable_SetValue(result, text ? text : "", -1);
        },
        [](const char*) {});
}
