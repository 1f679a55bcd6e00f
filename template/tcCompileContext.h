// tcCompileContext: one compilation of a template. The parse-tree walk calls its builders, one
// per construct, which append fragments to a flat list while they check the nesting of start,
// continue, stop and end tags against a stack of open fragments. The context keeps the item names
// the template may use and those it uses, and the parts of the compiled file that code
// generation fills and the writer stores: code segments, globals, system variables and the
// function table (with the five builtins generated code calls).
//
// Builders return 1, or 0 with the error text and line set; the first failure ends the walk.
// The context owns its fragments, tables, segments, variable tables and functions; it borrows
// the dictionary, the file manager and the builtin lookup, which must outlive it.
#pragma once

#include <cstdint>

#include "core/HashTable.h"
#include "core/List.h"
#include "core/Stack.h"
#include "core/String.h"
#include "template/tcFrag.h"
#include "template/tcItemEntry.h"

class Dictionary;
class FileManager;
class Function;
class FunctionManager;
class Segment;
class SegmentManager;
class VariableHash;
class tcParseTree_Attribute;

class tcCompileContext {
   public:
    // Bits of the output flags.
    static constexpr uint32_t kOutputOn = 1;
    static constexpr uint32_t kCompressWhitespace = 2;

    // validate 1: item names must be valid items; 0: any name.
    tcCompileContext(const char* targetPath, FileManager* files, Dictionary* dictionary,
                     FunctionManager* lookup, uint32_t validate);
    ~tcCompileContext();
    tcCompileContext(const tcCompileContext&) = delete;
    tcCompileContext& operator=(const tcCompileContext&) = delete;

    // Builders; the line is the fragment's source line.
    int AddHTML(const char* text, int32_t length, int32_t line);
    int AddItemStart(const char* name, int32_t nameLength, const char* text, int32_t textLength,
                     int32_t line);
    int AddItemEnd(int32_t line);
    int AddFragment(const char* name, int32_t nameLength, const char* path, int32_t pathLength,
                    bool global, int32_t line);
    int AddGlobalEntity(const char* path, int32_t length, int32_t encoding, int32_t line);
    // An item's entity: the whole path (item or item:name) and the length of its first
    // component. Unless an open foreach iterates under that name, the item counts as used.
    int AddEntity(const char* path, int32_t length, int32_t firstLength, int32_t encoding,
                  int32_t line);
    int AddForeachStart(const char* iterator, int32_t iteratorLength, const char* path,
                        int32_t pathLength, bool global, int32_t line);
    int AddForeachContinue(int32_t line);
    int AddForeachStop(int32_t line);
    int AddForeachEnd(int32_t line);
    int AddIfStart(const char* expression, int32_t length, int32_t line);
    int AddElseif(const char* expression, int32_t length, int32_t line);
    int AddElse(int32_t line);
    int AddIfEnd(int32_t line);
    int AddAssign(const char* name, int32_t nameLength, const char* expression, int32_t length,
                  int32_t line);
    int AddWhileStart(const char* expression, int32_t length, int32_t line);
    int AddWhileContinue(int32_t line);
    int AddWhileStop(int32_t line);
    int AddWhileEnd(int32_t line);
    int AddSetOutputFlags(int32_t values, int32_t mask, int32_t line);
    int AddEval(const char* expression, int32_t length, int32_t line);
    int AddDo(tcParseTree_Attribute* name, tcParseTree_Attribute* file,
              tcParseTree_Attribute* value, int32_t line);
    // The attributes in the order of tcFrag_Call_Start::Attribute.
    int AddCallStart(tcParseTree_Attribute* const* attributes, int32_t line);
    int AddCallContinue(int32_t line);
    int AddCallStop(int32_t line);
    int AddCallEnd(int32_t line);
    int AddCaptureStart(tcParseTree_Attribute* variable, int32_t line);
    int AddCaptureEnd(int32_t line);
    // Appends a fragment the context takes over (the exit tag's).
    void AppendFragment(tcFrag* fragment);

    // Item tables.
    void UseItem(const char* name, int32_t length);
    void AddValidItem(const char* name, int32_t length);
    const tcItemEntry* FirstUsedItem();
    const tcItemEntry* NextUsedItem();

    // 1 when every start was closed; otherwise the error of the outermost open one, and 0.
    int CheckUnclosed();

    void SetError(int32_t line, const char* text, int32_t length);
    void SetError(int32_t line, const String& text);
    // The error text. With the prefix flag and a known line, "Line N: " is put in front of it
    // first, once, and kept.
    const char* ErrorText(int32_t* length, bool prefix);
    int32_t ErrorLine() const { return error_line_; }

    const char* SourceName() const { return source_name_; }
    const String& TargetHash() const { return target_hash_; }
    List<tcFrag>& Fragments() { return fragments_; }
    int OpenFragments() { return open_.Count(); }
    Dictionary* GetDictionary() const { return dictionary_; }
    FunctionManager* Functions() const { return functions_; }
    SegmentManager* Segments() const { return segments_; }
    VariableHash* Globals() const { return globals_; }

   private:
    int Fail(int32_t line, const char* message);
    // The nearest open fragment of the kind, walking the open stack from its top.
    tcFrag* NearestOpen(int32_t kind);
    // Pops the top open fragment: the fragment, or null when none is open.
    tcFrag* PopOpen();
    void Append(tcFrag* fragment) { fragments_.Insert(fragment, ListPosition::kTail); }

    const char* source_name_;
    const char* target_path_;
    FileManager* files_;
    String error_;
    int32_t error_line_ = 0;
    bool error_prefixed_ = false;
    List<tcFrag> fragments_{1};
    HashTable<tcItemEntry> valid_items_{1, 1, 12, 512};
    HashTable<tcItemEntry> used_items_{1, 1, 12, 512};
    Stack<tcFrag> open_{0};
    SegmentManager* segments_;
    Dictionary* dictionary_;
    VariableHash* globals_;
    VariableHash* system_variables_;
    FunctionManager* functions_;
    FunctionManager* lookup_;
    Function* current_function_ = nullptr;
    Segment* current_segment_ = nullptr;
    int32_t position_ = 0;
    uint32_t validate_;
    uint32_t output_flags_ = kOutputOn | kCompressWhitespace;
    int32_t fragment_counter_ = 0;
    Function* encode_attribute_ = nullptr;
    Function* encode_entities_ = nullptr;
    Function* array_max_ = nullptr;
    Function* encode_javascript_string_ = nullptr;
    Function* slugify_ = nullptr;
    String target_hash_;
};
