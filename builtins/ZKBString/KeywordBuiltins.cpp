// ZKBString: the keyword rows. keyword_extract and keyword_in build and drop a table of their
// own; the merge rows collect keywords with weights in one table per program, kept in the
// host's persistent store under "keyword_extract_merge".
#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBString/Keyword.h"
#include "builtins/ZKBString/KeywordExtractor.h"
#include "builtins/ZKBString/StringBuiltins.h"
#include "builtins/ZKBString/StringBytes.h"
#include "core/List.h"
#include "core/SplayTree.h"

namespace {

constexpr char kMergeKey[] = "keyword_extract_merge";

void DestroyMergeTable(zkProgram, void* table) { delete static_cast<KeywordTable*>(table); }

KeywordTable* MergeTable(zkProgram program) {
    auto* table = static_cast<KeywordTable*>(
        zkProgram_Lookup_Persistent(program, kMergeKey, sizeof kMergeKey - 1));
    if (table == nullptr) {
        table = new KeywordTable();
        zkProgram_Register_Persistent(program, kMergeKey, sizeof kMergeKey - 1, table,
                                      DestroyMergeTable);
    }
    return table;
}

// Hands the keyword's text to a new variable (named name, or without a name), which the
// caller stores and frees.
zkVariable TextVariable(Keyword* keyword, const char* name, int name_length) {
    zkVariable variable = zkVariable_Allocate(name, name_length, "", 0);
    int length = keyword->Length();
    zkVariable_SetValue_Nocopy(variable, keyword->ReleaseText(), length, length + 1);
    return variable;
}

void SetIntegerMember(zkVariable structure, const char* name, int name_length, int value) {
    zkVariable member = zkVariable_Allocate(name, name_length, "", 0);
    zkVariable_SetValue_Integer(member, value);
    zkVariable_Set_Struct_Member(name, name_length, member, structure);
    zkVariable_Free(member);
}

void SetTextMember(zkVariable structure, const char* name, int name_length, Keyword* keyword) {
    zkVariable member = TextVariable(keyword, name, name_length);
    zkVariable_Set_Struct_Member(name, name_length, member, structure);
    zkVariable_Free(member);
}

// Orders the merge results: larger weights first; a keyword of equal weight goes right after
// the one at which the splay stops.
class WeightOrder : public SplayTree<Keyword, int> {
   public:
    WeightOrder() : SplayTree<Keyword, int>(0) {}
    int KeyOf(Keyword* keyword) override { return keyword->Weight(); }
    int Compare(int weight, Keyword* keyword) override {
        return (keyword->Weight() > weight) - (keyword->Weight() < weight);
    }
};

// {"stemmed", "weight", "subkey_count" and, with sub-keywords, "subkeys": [{"keyword",
// "weight"}, ...]}, the texts handed over from the keyword.
zkVariable ResultStructure(Keyword* keyword) {
    zkVariable structure = zkVariable_Allocate("", 0, "", 0);
    SetTextMember(structure, "stemmed", 7, keyword);
    SetIntegerMember(structure, "weight", 6, keyword->Weight());
    KeywordTable* subs = keyword->SubKeywords();
    SetIntegerMember(structure, "subkey_count", 12, subs ? subs->Count() : 0);
    if (subs) {
        zkVariable list = zkVariable_Allocate("subkeys", 7, "", 0);
        int n = 0;
        for (Keyword* sub = subs->First(); sub; sub = subs->Next()) {
            zkVariable entry = zkVariable_Allocate("", 0, "", 0);
            SetTextMember(entry, "keyword", 7, sub);
            SetIntegerMember(entry, "weight", 6, sub->Weight());
            zkVariable_Set_Array_Element(++n, entry, list);
            zkVariable_Free(entry);
        }
        zkVariable_Set_Struct_Member("subkeys", 7, list, structure);
        zkVariable_Free(list);
    }
    return structure;
}

}  // namespace

// keyword_extract(string, keywords*): keywords[1..n] receive the keyword texts in the order
// they were found; the result is n.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_keyword_extract, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    zkVariable keywords = zkVariableHash_Index(parameters, 1);
    KeywordTable table;
    KeywordExtractor(&table).AddText(text.data, text.length, 0);
    int n = 0;
    for (Keyword* keyword = table.First(); keyword; keyword = table.Next()) {
        zkVariable element = TextVariable(keyword, "", 0);
        zkVariable_Set_Array_Element(++n, element, keywords);
        zkVariable_Free(element);
    }
    zkVariable_SetValue_Integer(result, n);
}

// keyword_in(keywords*, string): for an array, element i of the result is 1 when keywords[i]
// is one of the string's keywords (exact bytes: lower-case stems), else 0; for a scalar or an
// empty array, the result is that answer for the value itself.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_keyword_in, FailWithEmptyText) {
    zkVariable keywords = zkVariableHash_Index(parameters, 0);
    Bytes text = ParameterBytes(parameters, 1);
    KeywordTable table;
    KeywordExtractor(&table).AddText(text.data, text.length, 0);
    auto contains = [&](zkVariable variable) {
        Bytes bytes = ValueBytes(variable);
        return table.Find(bytes.data, bytes.length) != nullptr ? 1 : 0;
    };
    int max = zkVariable_Array_Max(keywords);
    if (max <= 0) {
        zkVariable_SetValue_Integer(result, contains(keywords));
        return;
    }
    // The used indices only: an array may hold a few elements at indices up to the last one.
    for (int i = zkVariable_Array_Next(keywords, 0); i > 0;
         i = zkVariable_Array_Next(keywords, i)) {
        zkVariable element = zkVariable_Array_Element(i, keywords, 0);
        if (element == nullptr) continue;
        zkVariable answer = zkVariable_Allocate("", 0, "", 0);
        zkVariable_SetValue_Integer(answer, contains(element));
        zkVariable_Set_Array_Element(i, answer, result);
        zkVariable_Free(answer);
    }
}

ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_keyword_extract_merge_init, FailWithEmptyText) {
    MergeTable(program)->Clear();
}

// keyword_extract_merge(string, weight): adds the text's keywords to the program's merge
// table; weight 0 keeps stems without weights or sub-keywords.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_keyword_extract_merge, FailWithEmptyText) {
    Bytes text = ParameterBytes(parameters, 0);
    int weight = ParameterInteger(parameters, 1);
    KeywordExtractor(MergeTable(program)).AddText(text.data, text.length, weight);
}

// keyword_extract_merge_results(keywords*): keywords[1..n] receive one structure per merged
// stem, largest weight first; the result is n. The texts go to the result variables without a
// copy, so the merge table is emptied: what is merged next starts a new collection.
ZIRK_EXPORT ZIRK_GUARDED_ENTRY(bi_keyword_extract_merge_results, FailWithEmptyText) {
    zkVariable keywords = zkVariableHash_Index(parameters, 0);
    KeywordTable* table = MergeTable(program);
    WeightOrder order;
    int count = 0;
    for (Keyword* keyword = table->First(); keyword; keyword = table->Next()) {
        order.Insert(keyword);
        count++;
    }
    List<Keyword> sorted(0);
    order.ToList(&sorted);
    int n = 0;
    for (Keyword* keyword = sorted.First(); keyword; keyword = sorted.Next()) {
        zkVariable structure = ResultStructure(keyword);
        zkVariable_Set_Array_Element(++n, structure, keywords);
        zkVariable_Free(structure);
    }
    table->Clear();
    zkVariable_SetValue_Integer(result, count);
}
