// XmlParseContext: the XML builtins' per-program state, kept by the engine under "XML_PARSE":
// the section parse in progress, the colon replacement, and the last error with its line.
#pragma once

#include <string>

#include "hostbinding/HostInterface.h"

class XmlParseState;

class XmlParseContext {
   public:
    // The program's context, made and registered on first use.
    static XmlParseContext* Get(zkProgram program);
    // The program's context or null.
    static XmlParseContext* Find(zkProgram program);

    explicit XmlParseContext(zkProgram program) : program_(program) {}
    ~XmlParseContext();
    XmlParseContext(const XmlParseContext&) = delete;
    XmlParseContext& operator=(const XmlParseContext&) = delete;

    zkProgram Program() const { return program_; }

    // The section parse in progress (owned), or null.
    XmlParseState* State() const { return state_; }
    // Installs a state (or none), deleting the one in progress.
    void SetState(XmlParseState* state);
    // Takes the state out without deleting it.
    XmlParseState* TakeState();

    char ColonReplacement() const { return colon_; }
    void SetColonReplacement(char c) { colon_ = c; }
    // Names with ':' replaced by the replacement character.
    std::string ReplaceColons(const std::string& name) const;

    // A failure: the text and line replace the last ones.
    void SetError(const std::string& text, int line);
    void ClearErrorText() { error_.clear(); }
    const std::string& Error() const { return error_; }
    int ErrorLine() const { return error_line_; }

   private:
    zkProgram program_;
    XmlParseState* state_ = nullptr;
    char colon_ = ':';
    std::string error_;
    int error_line_ = 0;
};
