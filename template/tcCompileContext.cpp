// The compile context's construction, builders, item tables and errors.
#include "template/tcCompileContext.h"

#include <cstring>

#include "assembler/Function.h"
#include "assembler/FunctionManager.h"
#include "core/MD5.h"
#include "values/Dictionary.h"
#include "values/SegmentManager.h"
#include "values/VariableHash.h"

namespace {

// The builtins generated code calls: name, and whether "value" is passed by reference. Their
// function indexes are 0 to 4 in this order.
struct BuiltinDeclaration {
    const char* name;
    int32_t by_reference;
};
constexpr BuiltinDeclaration kBuiltins[] = {{"encodeattribute", 0},
                                            {"encodeentities", 0},
                                            {"zirk_array_max", 1},
                                            {"encodejavascriptstring", 0},
                                            {"slugify", 0}};
// external (0x01) and stdoutinherit (0x10)
constexpr int32_t kBuiltinFlags = kFunctionExternal | kFunctionStdoutInherit;

// Texts that stand between single quotes in the generated call texts. A backslash at the end
// would make the closing quote read as an escaped one, and no escaping the reader of call texts
// knows can write such a text, so it is refused.
bool EndsInBackslash(const char* text, int32_t length) {
    return text != nullptr && length > 0 && text[length - 1] == '\\';
}

}  // namespace

// Allocates the segment manager, both variable hashes and the function table, and deletes them in
// the destructor; the dictionary, file manager and lookup table belong to the caller. Sharing
// stays switched off on the caller's dictionary after construction.
tcCompileContext::tcCompileContext(const char* targetPath, FileManager* files,
                                   Dictionary* dictionary, FunctionManager* lookup,
                                   uint32_t validate)
    : source_name_(targetPath),
      target_path_(targetPath),
      files_(files),
      segments_(new SegmentManager),
      dictionary_(dictionary),
      globals_(new VariableHash(dictionary, 12, 512, 0)),
      system_variables_(new VariableHash(dictionary, 12, 512, 0)),
      functions_(new FunctionManager(dictionary, 8)),
      lookup_(lookup),
      validate_(validate) {
    // The error starts as a zero-length text, so ErrorText called before any failure reports a
    // length of 0.
    error_.Assign("", 0);
    // The writer compacts the pool before it stores it, which shares bytes across all texts:
    // searching the current block at every Add would only cost time.
    dictionary_->SetSharing(false);
    // Only '/' separates the path's last component.
    if (const char* slash = std::strrchr(targetPath, '/')) source_name_ = slash + 1;
    // The function declared from kBuiltins[i] is stored through slots[i]. Both lists must keep the
    // same length and order, or a pointer such as slugify_ would name the wrong builtin.
    Function** slots[] = {&encode_attribute_, &encode_entities_, &array_max_,
                          &encode_javascript_string_, &slugify_};
    // The loop is bounded by the number of kBuiltins entries, not by the number of slots.
    for (size_t i = 0; i < sizeof kBuiltins / sizeof kBuiltins[0]; i++) {
        // Each builtin is declared with exactly one parameter named "value", so a generated call
        // must pass one argument. The by_reference field of its entry decides how that parameter
        // is passed.
        Function* function = functions_->DeclareExternal(kBuiltins[i].name, -1, kBuiltinFlags);
        function->AddParameter(kBuiltins[i].by_reference, "value", 5);
        *slots[i] = function;
    }
    // The digest covers the full target path, not source_name_. For example, "a/page.html" and
    // "b/page.html" share a source name but get different hashes.
    unsigned char digest[MD5::kDigestSize];
    MD5::Digest(targetPath, std::strlen(targetPath), digest);
    char hex[MD5::kHexSize];
    MD5::ToHex(digest, hex);
    target_hash_.Assign(hex, MD5::kHexSize);
}

// Only the four objects the constructor created are deleted here.
tcCompileContext::~tcCompileContext() {
    delete segments_;
    delete functions_;
    delete globals_;
    delete system_variables_;
}

// Errors.

void tcCompileContext::SetError(int32_t line, const char* text, int32_t length) {
    // A new error replaces any earlier one and clears the prefixed flag, so the next prefixed
    // ErrorText adds its "Line n: " text to the new message only.
    error_line_ = line;
    error_.Assign(text, length);
    error_prefixed_ = false;
}

void tcCompileContext::SetError(int32_t line, const String& text) {
    SetError(line, text.Text(), text.Length());
}

// Returns 0, the builders' failure value, so a builder can set the error and fail in one
// statement; the builders return 1 on success.
int tcCompileContext::Fail(int32_t line, const char* message) {
    SetError(line, message, -1);
    return 0;
}

const char* tcCompileContext::ErrorText(int32_t* length, bool prefix) {
    if (prefix && error_line_ != 0 && !error_prefixed_) {
        String line = String("Line ") + error_line_ + ": ";
        error_.Prepend(line.Text(), line.Length());
        error_prefixed_ = true;
    }
    if (length != nullptr) *length = error_.Length();
    return error_.Text();
}

// Item tables.

void tcCompileContext::UseItem(const char* name, int32_t length) {
    // A name is stored once however often it is used; Find decides whether an entry already
    // exists.
    if (used_items_.Find(name, length) == nullptr)
        used_items_.Insert(new tcItemEntry(name, length));
}

// Duplicates are inserted as they come; the table is only searched with Find.
void tcCompileContext::AddValidItem(const char* name, int32_t length) {
    valid_items_.Insert(new tcItemEntry(name, length));
}

// FirstUsedItem and NextUsedItem share the list's cursor: call FirstUsedItem first, then
// NextUsedItem until it returns null.
const tcItemEntry* tcCompileContext::FirstUsedItem() { return used_items_.First(); }

const tcItemEntry* tcCompileContext::NextUsedItem() { return used_items_.Next(); }

// The open-fragment stack.

tcFrag* tcCompileContext::NearestOpen(int32_t kind) {
    // Searches from the innermost open fragment outward and returns the first one of that kind, or
    // null when none is open.
    for (tcFrag* fragment = open_.Top(); fragment != nullptr; fragment = open_.Below()) {
        if (fragment->kind == kind) return fragment;
    }
    return nullptr;
}

tcFrag* tcCompileContext::PopOpen() {
    open_.Top();
    return open_.Pop();
}

void tcCompileContext::AppendFragment(tcFrag* fragment) { Append(fragment); }

// Builders.

int tcCompileContext::AddHTML(const char* text, int32_t length, int32_t line) {
    Append(new tcFrag_HTML(text, length, line));
    return 1;
}

// Both backslash checks run before validation, so a NAME ending in a backslash reports that error
// even when the item is not a valid one.
int tcCompileContext::AddItemStart(const char* name, int32_t nameLength, const char* text,
                                   int32_t textLength, int32_t line) {
    if (EndsInBackslash(name, nameLength)) {
        return Fail(line, "Attribute NAME for ZKT:ITEM may not end with a backslash");
    }
    if (EndsInBackslash(text, textLength)) {
        return Fail(line, "Attribute PARAM for ZKT:ITEM may not end with a backslash");
    }
    // Validation applies only when validate_ is exactly 1; any other value accepts every name.
    if (validate_ == 1 && valid_items_.Find(name, nameLength) == nullptr) {
        SetError(line, String(name, nameLength) + " is not in the list of valid items");
        return 0;
    }
    // A name is recorded as used only after it passes validation.
    UseItem(name, nameLength);
    auto* start = new tcFrag_Item(name, nameLength, text, textLength, line);
    Append(start);
    // Pushed so that AddItemEnd and CheckUnclosed can find it; nested item, loop and condition
    // tags push above it.
    open_.Push(start);
    return 1;
}

int tcCompileContext::AddItemEnd(int32_t line) {
    tcFrag* top = PopOpen();
    // The end must match the innermost open fragment. For example, an item opened and then an if
    // opened makes an end item before the end if fail.
    if (top == nullptr || top->kind != tcFrag::kItemStart) {
        return Fail(line, "Found end ZKT:ITEM without start ZKT:ITEM");
    }
    auto* start = static_cast<tcFrag_Item*>(top);
    // The closing fragment is built from the start's stored name and param, not from anything on
    // the end tag.
    Append(new tcFrag_Item(start->name, start->param, line));
    return 1;
}

int tcCompileContext::AddFragment(const char* name, int32_t nameLength, const char* path,
                                  int32_t pathLength, bool global, int32_t line) {
    // Only the CODE name is checked; the path is passed on as given.
    if (EndsInBackslash(name, nameLength)) {
        return Fail(line, "Attribute CODE for ZKT:FRAGMENT may not end with a backslash");
    }
    Append(new tcFrag_Fragment(name, nameLength, path, pathLength, global, line));
    return 1;
}

int tcCompileContext::AddGlobalEntity(const char* path, int32_t length, int32_t encoding,
                                      int32_t line) {
    Append(new tcFrag_Global_Entity(path, length, encoding, line));
    return 1;
}

int tcCompileContext::AddEntity(const char* path, int32_t length, int32_t firstLength,
                                int32_t encoding, int32_t line) {
    bool iterator = false;
    // Walks out from the innermost open fragment and stops at the first foreach whose iterator
    // matches the path's first component, compared without regard to case. Inside a foreach with
    // iterator "row", the path "row.title" with firstLength 3 is not recorded as a used item;
    // outside such a loop, "row" would be.
    for (tcFrag* open = open_.Top(); open != nullptr && !iterator; open = open_.Below()) {
        if (open->kind != tcFrag::kForeachStart) continue;
        auto* loop = static_cast<tcFrag_Foreach_Start*>(open);
        iterator = loop->iterator_length == firstLength &&
                   CompareNoCase(loop->iterator, path, firstLength) == 0;
    }
    if (!iterator) UseItem(path, firstLength);
    Append(new tcFrag_Entity(path, length, encoding, line, tcFrag::kEntity));
    return 1;
}

int tcCompileContext::AddForeachStart(const char* iterator, int32_t iteratorLength,
                                      const char* path, int32_t pathLength, bool global,
                                      int32_t line) {
    auto* start =
        new tcFrag_Foreach_Start(iterator, iteratorLength, path, pathLength, global, line);
    Append(start);
    open_.Push(start);
    return 1;
}

int tcCompileContext::AddForeachContinue(int32_t line) {
    // A continue attaches to the innermost enclosing foreach even when an if, while or call is
    // open inside it.
    auto* start = static_cast<tcFrag_Foreach_Start*>(NearestOpen(tcFrag::kForeachStart));
    if (start == nullptr)
        return Fail(line, "foreachcontinue found without matching start foreach tag");
    auto* jump = new tcFrag_Foreach_Continue(line);
    Append(jump);
    // Appending at the tail keeps the jumps in source order.
    start->continues.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddForeachStop(int32_t line) {
    auto* start = static_cast<tcFrag_Foreach_Start*>(NearestOpen(tcFrag::kForeachStart));
    if (start == nullptr) return Fail(line, "foreachstop found without matching start foreach tag");
    auto* jump = new tcFrag_Foreach_Stop(line);
    Append(jump);
    start->stops.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddForeachEnd(int32_t line) {
    tcFrag* top = PopOpen();
    if (top == nullptr || top->kind != tcFrag::kForeachStart) {
        return Fail(line, "end foreach found without matching start foreach tag");
    }
    auto* start = static_cast<tcFrag_Foreach_Start*>(top);
    auto* end = new tcFrag_Foreach_End(start, line);
    Append(end);
    // Linking the end to its start lets the start's continues, stops and end be resolved together.
    start->end = end;
    return 1;
}

int tcCompileContext::AddIfStart(const char* expression, int32_t length, int32_t line) {
    auto* start = new tcFrag_If_Start(expression, length, line);
    Append(start);
    open_.Push(start);
    return 1;
}

int tcCompileContext::AddElseif(const char* expression, int32_t length, int32_t line) {
    // Unlike continue and stop, an elseif must sit directly in its if: with a foreach still open
    // inside the if, the top is the foreach and the elseif fails.
    tcFrag* top = open_.Top();
    if (top == nullptr || top->kind != tcFrag::kIfStart) {
        return Fail(line, "elseif found without matching start if tag");
    }
    auto* start = static_cast<tcFrag_If_Start*>(top);
    // Each elseif is chained to the branch before it. The first elseif follows the if start
    // itself, and a second one follows the first.
    tcFrag_Conditional* previous = start->elseifs.Last();
    if (previous == nullptr) previous = start;
    auto* elseif = new tcFrag_Elseif(start, previous, expression, length, line);
    Append(elseif);
    start->elseifs.Insert(elseif, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddElse(int32_t line) {
    tcFrag* top = open_.Top();
    if (top == nullptr || top->kind != tcFrag::kIfStart) {
        return Fail(line, "else found without matching if");
    }
    auto* start = static_cast<tcFrag_If_Start*>(top);
    // An if takes at most one else; a second one fails at its own line.
    if (start->else_branch != nullptr) return Fail(line, "Found too many else tags");
    auto* branch = new tcFrag_Else(start, line);
    Append(branch);
    start->else_branch = branch;
    return 1;
}

int tcCompileContext::AddIfEnd(int32_t line) {
    tcFrag* top = PopOpen();
    if (top == nullptr || top->kind != tcFrag::kIfStart) {
        return Fail(line, "end if found without matching start if tag");
    }
    auto* start = static_cast<tcFrag_If_Start*>(top);
    if (start->end != nullptr) return Fail(line, "Found too many end if tags");
    auto* end = new tcFrag_If_End(start, line);
    Append(end);
    start->end = end;
    return 1;
}

int tcCompileContext::AddAssign(const char* name, int32_t nameLength, const char* expression,
                                int32_t length, int32_t line) {
    Append(new tcFrag_Assign(name, nameLength, expression, length, line));
    return 1;
}

// Follows the if and foreach pattern: the start is both appended and pushed on the open stack.
int tcCompileContext::AddWhileStart(const char* expression, int32_t length, int32_t line) {
    auto* start = new tcFrag_While_Start(expression, length, line);
    Append(start);
    open_.Push(start);
    return 1;
}

// Like foreachcontinue, this attaches to the innermost open while even through nested tags of
// other kinds.
int tcCompileContext::AddWhileContinue(int32_t line) {
    auto* start = static_cast<tcFrag_While_Start*>(NearestOpen(tcFrag::kWhileStart));
    if (start == nullptr) return Fail(line, "whilecontinue found without matching start while tag");
    auto* jump = new tcFrag_While_Continue(line);
    Append(jump);
    start->continues.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddWhileStop(int32_t line) {
    auto* start = static_cast<tcFrag_While_Start*>(NearestOpen(tcFrag::kWhileStart));
    if (start == nullptr) return Fail(line, "whilestop found without matching start while tag");
    auto* jump = new tcFrag_While_Stop(line);
    Append(jump);
    start->stops.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddWhileEnd(int32_t line) {
    tcFrag* top = PopOpen();
    if (top == nullptr || top->kind != tcFrag::kWhileStart) {
        return Fail(line, "end while found without matching start while tag");
    }
    auto* start = static_cast<tcFrag_While_Start*>(top);
    if (start->end != nullptr) return Fail(line, "Found too many end while tags");
    auto* end = new tcFrag_While_End(start, line);
    Append(end);
    start->end = end;
    return 1;
}

int tcCompileContext::AddSetOutputFlags(int32_t values, int32_t mask, int32_t line) {
    Append(new tcFrag_SetOutputFlags(values, mask, line));
    return 1;
}

int tcCompileContext::AddEval(const char* expression, int32_t length, int32_t line) {
    Append(new tcFrag_Eval(expression, length, line));
    return 1;
}

int tcCompileContext::AddDo(tcParseTree_Attribute* name, tcParseTree_Attribute* file,
                            tcParseTree_Attribute* value, int32_t line) {
    Append(new tcFrag_Do(name, file, value, line));
    return 1;
}

// Pushed like the other starts, so callcontinue, callstop and end call can find it.
int tcCompileContext::AddCallStart(tcParseTree_Attribute* const* attributes, int32_t line) {
    auto* start = new tcFrag_Call_Start(attributes, line);
    Append(start);
    open_.Push(start);
    return 1;
}

int tcCompileContext::AddCallContinue(int32_t line) {
    auto* start = static_cast<tcFrag_Call_Start*>(NearestOpen(tcFrag::kCallStart));
    if (start == nullptr) return Fail(line, "callcontinue found without matching start call tag");
    auto* jump = new tcFrag_Call_Continue(line);
    Append(jump);
    start->continues.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddCallStop(int32_t line) {
    auto* start = static_cast<tcFrag_Call_Start*>(NearestOpen(tcFrag::kCallStart));
    if (start == nullptr) return Fail(line, "callstop found without matching start call tag");
    auto* jump = new tcFrag_Call_Stop(line);
    Append(jump);
    start->stops.Insert(jump, ListPosition::kTail);
    return 1;
}

int tcCompileContext::AddCallEnd(int32_t line) {
    tcFrag* top = PopOpen();
    if (top == nullptr || top->kind != tcFrag::kCallStart) {
        return Fail(line, "end call found without matching start call tag");
    }
    auto* start = static_cast<tcFrag_Call_Start*>(top);
    if (start->end != nullptr) return Fail(line, "Found too many end call tags");
    auto* end = new tcFrag_Call_End(start, line);
    Append(end);
    start->end = end;
    return 1;
}

int tcCompileContext::AddCaptureStart(tcParseTree_Attribute* variable, int32_t line) {
    auto* start = new tcFrag_Capture_Start(variable, line);
    Append(start);
    open_.Push(start);
    return 1;
}

int tcCompileContext::AddCaptureEnd(int32_t line) {
    tcFrag* top = PopOpen();
    if (top == nullptr || top->kind != tcFrag::kCaptureStart) {
        return Fail(line, "end capture found without matching start capture tag");
    }
    auto* start = static_cast<tcFrag_Capture_Start*>(top);
    if (start->end != nullptr) return Fail(line, "Found too many end capture tags");
    auto* end = new tcFrag_Capture_End(start, line);
    Append(end);
    start->end = end;
    return 1;
}

int tcCompileContext::CheckUnclosed() {
    // With nothing open, this succeeds at once and leaves the error untouched.
    if (open_.Count() == 0) return 1;
    // Every open fragment is popped, innermost first, and each SetError replaces the previous
    // error. The error that remains is therefore that of the outermost unclosed fragment, with its
    // line, and the stack is left empty.
    while (tcFrag* open = PopOpen()) {
        const char* message = "Internal error: unknown start fragment used without close";
        switch (open->kind) {
            case tcFrag::kItemStart:
                message = "zkt:item named has no close zkt:item";
                break;
            case tcFrag::kForeachStart:
                message = "zkt:foreach iterator has no close zkt:foreach";
                break;
            case tcFrag::kIfStart:
                message = "zkt:if has no close zkt:if";
                break;
            case tcFrag::kWhileStart:
                message = "zkt:while has no close zkt:while";
                break;
            case tcFrag::kCallStart:
                message = "zkt:call has no close zkt:call";
                break;
            // Any kind not listed keeps the internal-error message set above.
            default:
                break;
        }
        SetError(open->line, message, -1);
    }
    return 0;
}
