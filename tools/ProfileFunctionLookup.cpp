/*
 * Gives a log record's function identity by its kind. Script calls and returns use the compiled
 * file and the detail text. Builtin ones use an empty file with the detail as name, and any other
 * kind has empty texts for both.
 */
#include "tools/ProfileFunctionLookup.h"

namespace {

bool IsScriptKind(int32_t kind) {
    return kind == LogRecord::kFunctionCall || kind == LogRecord::kFunctionReturn;
}

bool IsBuiltinKind(int32_t kind) {
    return kind == LogRecord::kExternalFunctionCall || kind == LogRecord::kExternalFunctionReturn;
}

}  // namespace

ProfileFunctionLookup::ProfileFunctionLookup(const LogRecord* record) : record_(record) {}

const String& ProfileFunctionLookup::File() const {
    return IsScriptKind(record_->kind) ? record_->compiled_file : empty_;
}

const String& ProfileFunctionLookup::Name() const {
    int32_t kind = record_->kind;
    return IsScriptKind(kind) || IsBuiltinKind(kind) ? record_->detail : empty_;
}
