// ZKBcmark: the Markdown-to-HTML library. This platform has no Markdown renderer behind it, so
// the library publishes its descriptor table for the compiler's checks and answers every call
// with a fixed result: version 0 and an empty HTML text. It never reads its arguments.
#include "builtins/BuiltinGuard.h"
#include "hostbinding/HostInterface.h"

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_cmark_version, FailWithZero) {
    zkVariable_SetValue_Integer(result, 0);
}

// The text argument is taken by reference and left as it is.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_cmark_markdown_to_html, FailWithZero) {
    zkVariable_SetValue(result, "", 0);
}

namespace {

constexpr BuiltinParameterEntry kMarkdownParameters[] = {{"text", 4, 1}, {"flags", 5, 0}};

const BuiltinFunctionEntry kFunctions[] = {
    {"cmark_version", 13, 0, nullptr, reinterpret_cast<void*>(bi_cmark_version)},
    {"cmark_markdown_to_html", 22, 2, kMarkdownParameters,
     reinterpret_cast<void*>(bi_cmark_markdown_to_html)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

}  // namespace

ZIRK_EXPORT const BuiltinFunctionTable* zirk_function_table() { return &kTable; }
