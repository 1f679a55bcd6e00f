// ZKBTemplate: compiles templates of the zkt: template language, given as text in a script
// variable, into compiled files on the program's storage while a script runs. Three builtins:
//   zirk_template_compile(signat, source*, sourceitems*, target, errors*)
//       compiles source into the compiled file target, accepting only the item names that
//       sourceitems (an array) lists;
//   zirk_template_compile_itemlist(signat, source*, sourceitems*, target, errors*)
//       the same for any item names, and sourceitems receives the names the template uses;
//   zirk_template_compile_dump(source*, errors*)
//       writes the template's parse tree to the page.
// Each returns 1 on success and 0 on failure, with the message in errors (left untouched on
// success). The signature of a compiled file is the MD5 digest of signat. The library keeps no
// state between calls.
#include <cstdint>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBTemplate/APIFileManager.h"
#include "builtins/ZKBTemplate/ExternalFunctionLookup.h"
#include "builtins/ZKBTemplate/HostOutput.h"
#include "core/MD5.h"
#include "hostbinding/HostInterface.h"
#include "template/tcCompileContext.h"
#include "template/tcParser.h"
#include "values/Dictionary.h"

ZIRK_EXPORT void bi_zirk_template_compile(zkProgram program, zkVariableHash parameters,
                                          zkVariable result, void** cache);
ZIRK_EXPORT void bi_zirk_template_compile_itemlist(zkProgram program, zkVariableHash parameters,
                                                   zkVariable result, void** cache);
ZIRK_EXPORT void bi_zirk_template_compile_dump(zkProgram program, zkVariableHash parameters,
                                               zkVariable result, void** cache);

namespace {

constexpr BuiltinParameterEntry kCompileParameters[] = {
    {"signat", 6, 0}, {"source", 6, 1}, {"sourceitems", 11, 1}, {"target", 6, 0}, {"errors", 6, 1}};
constexpr BuiltinParameterEntry kDumpParameters[] = {{"source", 6, 1}, {"errors", 6, 1}};

const BuiltinFunctionEntry kFunctions[] = {
    {"zirk_template_compile", 21, 5, kCompileParameters,
     reinterpret_cast<void*>(&bi_zirk_template_compile)},
    {"zirk_template_compile_itemlist", 30, 5, kCompileParameters,
     reinterpret_cast<void*>(&bi_zirk_template_compile_itemlist)},
    {"zirk_template_compile_dump", 26, 2, kDumpParameters,
     reinterpret_cast<void*>(&bi_zirk_template_compile_dump)},
    {nullptr, 0, 0, nullptr, nullptr},
};

const BuiltinFunctionTable kTable = {BuiltinFunctionTable::kVersion, 0, kFunctions};

void SetErrors(zkVariable errors, const char* text) {
    zkVariable_SetValue(errors, text != nullptr ? text : "", -1);
}

// The item names of an array variable become the context's valid items.
void AddValidItems(zkVariable items, tcCompileContext& context) {
    if (zkVariable_Array_Max(items) == 0) return;
    zkVariableList list = zkVariableList_Allocate();
    zkVariable_Aggregate_List(items, list);
    for (zkVariable item = zkVariableList_First(list); item != nullptr;
         item = zkVariableList_Next(list)) {
        int length = 0;
        char* name = zkVariable_Value(item, &length);
        context.AddValidItem(name, length);
    }
    zkVariableList_Free(list);
}

// sourceitems becomes an array of the names the template uses, in the order of first use.
void StoreUsedItems(zkVariable items, tcCompileContext& context) {
    zkVariable_SetValue_Integer(items, 0);
    int index = 0;
    for (const tcItemEntry* item = context.FirstUsedItem(); item != nullptr;
         item = context.NextUsedItem()) {
        zkVariable element = zkVariable_Array_Element(++index, items, 1);
        zkVariable_SetValue(element, item->name.Text(), item->name.Length());
    }
}

// The compile and itemlist builtins: validating against sourceitems, or listing into it.
int CompileTemplate(zkProgram program, zkVariableHash parameters, bool validate) {
    zkVariable signat = zkVariableHash_Index(parameters, 0);
    zkVariable source = zkVariableHash_Index(parameters, 1);
    zkVariable items = zkVariableHash_Index(parameters, 2);
    zkVariable target = zkVariableHash_Index(parameters, 3);
    zkVariable errors = zkVariableHash_Index(parameters, 4);
    int source_length = 0;
    char* text = zkVariable_Value(source, &source_length);
    char* target_path = zkVariable_Value_NS(target, nullptr);
    int signat_length = 0;
    char* signat_text = zkVariable_Value(signat, &signat_length);
    unsigned char signature[MD5::kDigestSize];
    MD5::Digest(signat_text, static_cast<size_t>(signat_length), signature);

    int ok = 0;
    {
        APIFileManager files(program);
        Dictionary dictionary;
        ExternalFunctionLookup lookup(program, &dictionary);
        tcCompileContext context(target_path, &files, &dictionary, &lookup, validate ? 1 : 0);
        tcParser parser;
        if (validate) AddValidItems(items, context);
        parser.SetSource(text, source_length);
        if (!parser.Parse() || !parser.Compile(&context)) {
            SetErrors(errors, parser.Error().Text());
        } else if (!context.CheckUnclosed() || !context.Write(signature)) {
            SetErrors(errors, context.ErrorText(nullptr, true));
        } else {
            ok = 1;
            if (!validate) StoreUsedItems(items, context);
        }
    }
    zkProgram_Free(program, target_path);
    return ok;
}

}  // namespace

// The library's decimal arithmetic runs in its own context, IEEE decimal64 from its first use
// on; it is not set again here, since a host may ask for the table while another program's
// thread is compiling with it.
const BuiltinFunctionTable* zirk_function_table() { return &kTable; }

ZIRK_GUARDED_ENTRY(bi_zirk_template_compile, FailWithZero) {
    zkVariable_SetValue_Integer(result, CompileTemplate(program, parameters, true));
}

ZIRK_GUARDED_ENTRY(bi_zirk_template_compile_itemlist, FailWithZero) {
    zkVariable_SetValue_Integer(result, CompileTemplate(program, parameters, false));
}

ZIRK_GUARDED_ENTRY(bi_zirk_template_compile_dump, FailWithZero) {
    zkVariable source = zkVariableHash_Index(parameters, 0);
    zkVariable errors = zkVariableHash_Index(parameters, 1);
    int length = 0;
    char* text = zkVariable_Value(source, &length);
    int ok = 0;
    {
        tcParser parser;
        parser.SetSource(text, length);
        ok = parser.Parse();
        HostOutput page(program);
        parser.Dump(&page);
        if (!ok) SetErrors(errors, parser.Error().Text());
    }
    zkVariable_SetValue_Integer(result, ok);
}
