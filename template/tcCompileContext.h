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

    // Generates the code and writes the compiled file to the target path: 1 when the file is
    // complete, else 0 with the error set. The file is written under a temporary name beside
    // the target and moved over it only when complete, so a failed write leaves an earlier
    // compiled file as it was.
    int Write(const uint8_t* signature);
    // The two functions of a compiled template, in segments 1 and 2 (the start segment must
    // exist). GenerateRender returns 0 with the error set when a fragment cannot be generated.
    int GenerateItems();
    int GenerateRender();

    // Emitters: each writes at the write position of the current segment and moves it on.
    void EmitOpcode(uint16_t opcode);
    void EmitInt32(int32_t value);
    void EmitStringOperand(uint16_t opcode, const char* text, int32_t length = -1);
    void EmitPushC(const char* text, int32_t length = -1);
    void EmitPushC(const String& text) { EmitPushC(text.Text(), text.Length()); }
    void EmitPushNC(const char* text, int32_t length = -1);
    void EmitPopNC(const char* text, int32_t length = -1);
    // pushg of the global of that name, made (with the next index) on first use.
    void EmitPushG(const char* name, int32_t length = -1);
    void EmitPushI(int32_t value);
    void EmitPushL(int32_t local);
    void EmitPopL(int32_t local);
    void EmitCall(int32_t function);
    void EmitTagError(int32_t a, int32_t b);
    // A forward jump with a placeholder operand; the operand's position.
    int32_t EmitForwardJump(uint16_t opcode);
    // A jump back to a known position.
    void EmitJumpTo(uint16_t opcode, int32_t target);
    // Points the jump whose operand is at `operand` to `target`.
    void PatchJump(int32_t operand, int32_t target);
    // Adds name + depth to the current function's locals: 0 with "Failed to insert variable"
    // when refused.
    int DeclareLocal(const char* name, int32_t depth);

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

    // The names of the host application's template manager that generated code calls.
    static constexpr const char* kTemplateManagerModule = "template_manager";
    static constexpr const char* kComponentStartFunction = "component_start";
    static constexpr const char* kComponentEndFunction = "component_end";
    static constexpr const char* kFragmentRenderFunction = "fragment_render";

   private:
    // Foreach state of one GenerateRender: the depth and the pos and count locals of the next
    // loop, and the depth whose locals are declared.
    struct LoopState {
        int32_t depth = 1;
        int32_t pos = 2;
        int32_t count = 3;
        int32_t declared = 0;
    };

    // The attribute's value text; empty when the attribute or its text is absent.
    static String AttributeText(const tcParseTree_Attribute* attribute);
    int Fail(int32_t line, const char* message);
    int WriteFile(const char* path, const uint8_t* signature);
    // Compiles an expression at the write position. *produced says whether it wrote code.
    int CompileExpression(const char* text, int32_t length, int32_t line, bool* produced,
                          int32_t* operators = nullptr);
    int GenerateFragment(tcFrag* fragment, LoopState& loops);
    void EmitHTML(tcFrag_HTML* html);
    void EmitItem(tcFrag_Item* item);
    void EmitFragmentRender(tcFrag_Fragment* fragment);
    int EmitEntity(tcFrag_Entity* entity);
    int EmitForeachStart(tcFrag_Foreach_Start* start, LoopState& loops);
    void EmitForeachEnd(tcFrag_Foreach_End* end, LoopState& loops);
    int EmitCondition(tcFrag_Conditional* branch);
    void EmitJumpPast(tcFrag_Conditional* branch);
    void EmitIfEnd(tcFrag_If_End* end);
    int EmitWhileStart(tcFrag_While_Start* start);
    void EmitWhileEnd(tcFrag_While_End* end);
    int EmitAssign(tcFrag_Assign* assign);
    void EmitOutputFlags(tcFrag_SetOutputFlags* flags);
    int EmitEval(tcFrag_Eval* eval);
    int EmitDo(tcFrag_Do* fragment);
    int EmitCallStart(tcFrag_Call_Start* start);
    void EmitCallEnd(tcFrag_Call_End* end);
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
