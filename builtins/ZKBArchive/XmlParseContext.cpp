/*
 * Keeps one XmlParseContext per program in the engine's persistent storage under a fixed key,
 * created on the first Get and registered with DestroyContext as the function that deletes it. The
 * context owns at most one section state: SetState deletes the old one unless the same pointer is
 * set again, TakeState hands it out without deleting it, and the destructor deletes whatever is
 * left.
 */
#include "builtins/ZKBArchive/XmlParseContext.h"

#include "builtins/ZKBArchive/XmlParseState.h"

namespace {

constexpr char kContextKey[] = "XML_PARSE";
constexpr int kContextKeyLength = sizeof kContextKey - 1;

void DestroyContext(zkProgram, void* context) { delete static_cast<XmlParseContext*>(context); }

}  // namespace

XmlParseContext* XmlParseContext::Find(zkProgram program) {
    return static_cast<XmlParseContext*>(
        zkProgram_Lookup_Persistent(program, kContextKey, kContextKeyLength));
}

XmlParseContext* XmlParseContext::Get(zkProgram program) {
    XmlParseContext* context = Find(program);
    if (context == nullptr) {
        context = new XmlParseContext(program);
        zkProgram_Register_Persistent(program, kContextKey, kContextKeyLength, context,
                                      DestroyContext);
    }
    return context;
}

XmlParseContext::~XmlParseContext() { delete state_; }

void XmlParseContext::SetState(XmlParseState* state) {
    // Setting the same pointer again must not delete the state that is being kept.
    if (state_ != state) delete state_;
    state_ = state;
}

XmlParseState* XmlParseContext::TakeState() {
    XmlParseState* state = state_;
    state_ = nullptr;
    return state;
}

std::string XmlParseContext::ReplaceColons(const std::string& name) const {
    std::string replaced = name;
    // With the default ':' the copy comes back unchanged.
    if (colon_ != ':') {
        for (char& c : replaced) {
            if (c == ':') c = colon_;
        }
    }
    return replaced;
}

void XmlParseContext::SetError(const std::string& text, int line) {
    error_ = text;
    error_line_ = line;
}
