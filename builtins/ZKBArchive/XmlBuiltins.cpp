// The XML builtins: whole documents from a file or a variable, section by section from a file
// with a state that can be saved and restored, the last error and the colon replacement.
#include <string>

#include "builtins/BuiltinGuard.h"
#include "builtins/ZKBArchive/ArchiveBuiltins.h"
#include "builtins/ZKBArchive/XmlParseContext.h"
#include "builtins/ZKBArchive/XmlParseState.h"
#include "builtins/ZKBFile/FileArguments.h"

namespace {

// Parses a whole document with a fresh state; a section parse in progress is set aside for the
// call and put back afterwards. 1 on success, 0 with the context's error on failure.
int ParseWhole(XmlParseContext* context, XmlParseState* state, zkVariable output) {
    // Only the error text is cleared here; the error line keeps its old value until a failure sets
    // both through SetError.
    context->ClearErrorText();
    // Taking the section state out first keeps SetState from deleting it when the whole-document
    // state is installed for this parse.
    XmlParseState* set_aside = context->TakeState();
    context->SetState(state);
    XmlParseState::Result result;
    try {
        result = state->Parse(context, output);
    } catch (...) {
        context->SetState(set_aside);  // the section parse in progress survives a failed call
        throw;
    }
    context->SetState(set_aside);  // deletes the whole-document state
    // A whole-document state is made with level 0, so its parse ends only with kEnd or kFailed,
    // never at a section end.
    return result == XmlParseState::Result::kFailed ? 0 : 1;
}

// A call that threw: the reason becomes the last error (line 0); result 0.
void XmlCallFailed(zkProgram program, zkVariable result, const char* reason) {
    // Find, not Get: a failure in a program that has no context yet creates none, and then only
    // the result is set.
    if (XmlParseContext* context = XmlParseContext::Find(program)) context->SetError(reason, 0);
    zkVariable_SetValue_Integer(result, 0);
}

// Hangs the state's own root structure back into the output under the root's name, so that each
// section call's output again holds the tree, whatever the script did to it between calls.
void StoreRoot(XmlParseState* state, zkVariable output) {
    const std::string& name = state->RootName();
    zkVariable_Set_Struct_Member(name.data(), static_cast<int>(name.size()), state->Root(), output);
}

}  // namespace

static void XmlParse(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    XmlParseContext* context = XmlParseContext::Get(program);
    // Level 0 means no section boundaries: the whole document is read in one parse.
    auto* state = new XmlParseState(program, 0);
    // Nothing owns the new state yet, so it is deleted here on failure; the section parse in
    // progress, if any, is not touched.
    if (!state->OpenFile(location, path.Text(), path.Length())) {
        delete state;
        context->SetError("Unable to open file " + std::string(path.Text(), path.Length()), 0);
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    zkVariable_SetValue_Integer(result, ParseWhole(context, state, Parameter(parameters, 2)));
}

static void XmlParseVar(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    zkVariable var = Parameter(parameters, 0);
    zkVariable output = Parameter(parameters, 1);
    int length = 0;
    const char* text = zkVariable_Value(var, &length);
    // The text is read in place, unless building the output could change it meanwhile: when
    // it is the output itself, or the text form of an aggregate.
    std::string copy;
    if (zkVariable_RealIdentity(var) == zkVariable_RealIdentity(output) ||
        zkVariable_Aggregate_Type(var) != kHostAggregateScalar) {
        copy.assign(text ? text : "", text ? static_cast<size_t>(length) : 0);
        text = copy.data();
    }
    XmlParseContext* context = XmlParseContext::Get(program);
    auto* state = new XmlParseState(program, 0);
    // UseText keeps only the pointer, so the text (or copy, which lives in this scope) must stay
    // valid until ParseWhole returns.
    state->UseText(text ? text : "", text ? length : 0);
    zkVariable_SetValue_Integer(result, ParseWhole(context, state, output));
}

static void XmlParseSectionInit(zkProgram program, zkVariableHash parameters, zkVariable result,
                                void**) {
    HostPath path(program, Parameter(parameters, 0));
    int location = LocationCode(Parameter(parameters, 1));
    // A negative level is taken as 0, which turns the section parse into a whole-document parse.
    int level = zkVariable_Value_Integer(Parameter(parameters, 2));
    auto* state = new XmlParseState(program, level < 0 ? 0 : level);
    // Unlike XmlParse, a failed open here records no error text, and the section parse already
    // installed stays in place.
    if (!state->OpenFile(location, path.Text(), path.Length())) {
        delete state;
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    // Installing the new state deletes any section parse in progress.
    XmlParseContext::Get(program)->SetState(state);
    zkVariable_SetValue_Integer(result, 1);
}

static void XmlParseSection(zkProgram program, zkVariableHash parameters, zkVariable result,
                            void**) {
    zkVariable output = Parameter(parameters, 0);
    zkVariable eof = Parameter(parameters, 1);
    XmlParseContext* context = XmlParseContext::Get(program);
    XmlParseState* state = context->State();
    // A section call needs a state from XmlParseSectionInit or XmlParseSectionSetstate; a failed
    // call deletes it, so later calls land here until a new one is installed.
    if (state == nullptr) {
        context->SetError("Persistent section-parsing context does not exist", 0);
        zkVariable_SetValue_Integer(result, 0);
        return;
    }
    // RootFound means an earlier call got past the first tag, so there is a root to put back
    // before parsing on.
    if (state->RootFound()) StoreRoot(state, output);
    if (!state->Restarting()) context->ClearErrorText();
    XmlParseState::Result parsed;
    try {
        parsed = state->Parse(context, output);
    } catch (...) {
        context->SetState(nullptr);  // a state cut off in the middle of a step is not resumed
        throw;
    }
    switch (parsed) {
        // After a section end the state is marked by SetRestart, and the next Parse first pops the
        // element that closed the section; eof 0 tells the script that more may follow.
        case XmlParseState::Result::kSectionEnd:
            state->SetRestart();
            zkVariable_SetValue_Integer(eof, 0);
            zkVariable_SetValue_Integer(result, 1);
            break;
        // The state stays installed with its file closed, so a further call reads nothing and
        // reports the end again.
        case XmlParseState::Result::kEnd:
            zkVariable_SetValue_Integer(eof, 1);
            zkVariable_SetValue_Integer(result, 1);
            break;
        // Deleting the failed state means a later section call gets the missing-context error
        // rather than resuming half-parsed input.
        case XmlParseState::Result::kFailed:
            context->SetState(nullptr);
            zkVariable_SetValue_Integer(result, 0);
            break;
    }
}

static void XmlParseSectionGetstate(zkProgram program, zkVariableHash parameters, zkVariable result,
                                    void**) {
    // Find, so that asking for the state of a program without a context creates none.
    XmlParseContext* context = XmlParseContext::Find(program);
    XmlParseState* state = context ? context->State() : nullptr;
    // Result 0 when there is no section parse to save.
    if (state == nullptr) return (void)zkVariable_SetValue_Integer(result, 0);
    state->Save(context, Parameter(parameters, 0));
    zkVariable_SetValue_Integer(result, 1);
}

static void XmlParseSectionSetstate(zkProgram program, zkVariableHash parameters, zkVariable result,
                                    void**) {
    XmlParseContext* context = XmlParseContext::Get(program);
    // The state in progress is deleted before Restore runs, so it is gone even if restoring fails.
    context->SetState(nullptr);
    context->ClearErrorText();
    bool reopened = false;
    // Whatever Restore returns is installed as is; the result reports only whether the file was
    // reopened.
    context->SetState(XmlParseState::Restore(context, Parameter(parameters, 0), &reopened));
    zkVariable_SetValue_Integer(result, reopened ? 1 : 0);
}

static void XmlParseError(zkProgram program, zkVariableHash parameters, zkVariable result, void**) {
    // The result is always an empty string; without a context the two output parameters are left
    // unchanged.
    zkVariable_SetValue(result, "", 0);
    XmlParseContext* context = XmlParseContext::Find(program);
    if (context == nullptr) return;
    // The line and the text come back through parameters 0 and 1.
    zkVariable_SetValue_Integer(Parameter(parameters, 0), context->ErrorLine());
    const std::string& error = context->Error();
    zkVariable_SetValue(Parameter(parameters, 1), error.data(), static_cast<int>(error.size()));
}

static void XmlParseSetColonReplacement(zkProgram program, zkVariableHash parameters,
                                        zkVariable result, void**) {
    XmlParseContext* context = XmlParseContext::Get(program);
    int length = 0;
    const char* colon = zkVariable_Value(Parameter(parameters, 0), &length);
    // A missing or empty value changes nothing and leaves the result as it was.
    if (colon == nullptr || length == 0) return;
    char previous = context->ColonReplacement();
    // The result is the replacement in effect before this call, as one character, ':' until first
    // changed.
    zkVariable_SetValue(result, &previous, 1);
    // Only the first character is used: with "_x", a name "a:b" becomes "a_b".
    context->SetColonReplacement(colon[0]);
}

ZIRK_GUARDED_BUILTIN(bi_xml_parse, XmlParse, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_var, XmlParseVar, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_section_init, XmlParseSectionInit, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_section, XmlParseSection, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_section_getstate, XmlParseSectionGetstate, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_section_setstate, XmlParseSectionSetstate, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_error, XmlParseError, XmlCallFailed)
ZIRK_GUARDED_BUILTIN(bi_xml_parse_set_colon_replacement, XmlParseSetColonReplacement, XmlCallFailed)
