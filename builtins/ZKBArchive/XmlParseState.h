// XmlParseState: one XML parse in progress, over a file read in 8192-byte pieces or over a
// variable's own text. A forgiving character machine builds the document into nested script
// structures: no validation, no entity decoding. With a section level above 0 the parse stops
// after each element at that depth and can go on later, in this program or, through a saved
// state, in another request.
#pragma once

#include <string>

#include "builtins/ZKBArchive/XmlElementNode.h"
#include "hostbinding/HostInterface.h"

class XmlParseContext;

class XmlParseState {
   public:
    static constexpr int kDepthLimit = 512;

    enum class Result {
        kSectionEnd,  // an element at the section level ended; the parse can go on
        kEnd,         // the input ended
        kFailed,      // the context holds the error
    };

    XmlParseState(zkProgram program, int level);
    ~XmlParseState();
    XmlParseState(const XmlParseState&) = delete;
    XmlParseState& operator=(const XmlParseState&) = delete;

    // Opens the file for reading; false when the engine gives no handle.
    bool OpenFile(int location, const char* path, int length);
    // Parses the text in place; the caller keeps it alive and unchanged during Parse.
    void UseText(const char* text, int length);
    void CloseFile();

    // Parses up to the next section end or the end of the input, building into output.
    Result Parse(XmlParseContext* context, zkVariable output);

    bool RootFound() const { return root_found_; }
    const std::string& RootName() const { return root_name_; }
    zkVariable Root() const { return root_; }
    // After a section end: the next parse first drops the finished section element and the
    // children of its parent.
    void SetRestart() { restart_ = true; }
    bool Restarting() const { return restart_; }

    // Writes the members of a saved state into target.
    void Save(const XmlParseContext* context, zkVariable target) const;
    // A state rebuilt from a saved one, its file reopened at the saved position (*reopened
    // false when that failed). Null when the saved stack position or level cannot be right.
    static XmlParseState* Restore(XmlParseContext* context, zkVariable source, bool* reopened);

   private:
    enum class Mode {
        kText,
        kTagOpen,
        kCData,
        kTagName,
        kDeclaration,
        kAttributeGap,
        kAttributeName,
        kAfterName,
        kAttributeValue,
        kComment,
    };

    bool Fill();
    void ResumeAfterSection();
    // One character; false when the parse failed.
    bool Step(char c);
    bool EndTagName(char c);
    bool HandleTag(const std::string& tag);
    bool CloseTag(const std::string& tag);
    bool OpenChild(const std::string& tag);
    void CloseSelfClosed();
    void EndOfTag();
    void EndAttributeName();
    void SetAttributeValue();
    void MakeRoot(const std::string& tag);
    void FillElement(zkVariable element, const std::string& tag);
    void PopNode();
    XmlElementNode* Innermost() const { return stack_[stack_position_]; }
    // Pushes a node for an element variable; the node takes no reference of its own.
    void PushNode(const std::string& name, zkVariable element);
    bool Fail(const std::string& text);

    zkProgram program_;
    XmlParseContext* context_ = nullptr;  // during Parse
    zkVariable output_ = nullptr;         // during Parse
    zkFile file_ = nullptr;
    int level_;
    bool restart_ = false;
    int line_ = 1;
    int buffer_start_ = 0;           // file position of the buffer's first byte
    bool beyond_positions_ = false;  // the file goes on past the largest position
    bool root_found_ = false;
    std::string root_name_;
    zkVariable root_;
    XmlElementNode* stack_[kDepthLimit] = {};
    int stack_position_ = 0;
    int bytes_ = 0;
    int position_ = 0;
    char* buffer_ = nullptr;
    bool owns_buffer_ = false;
    std::string path_;
    int location_ = kHostLocationData;

    // The character machine.
    Mode mode_ = Mode::kText;
    Mode after_gap_ = Mode::kAttributeName;
    std::string scratch_;
    std::string pending_;
    int cdata_matched_ = 0;  // characters of "![CDATA[" seen in TagOpen
    int brackets_ = 0;       // "]" in a row inside CDATA
    int dashes_ = 0;         // "-" in a row inside a comment
    char quote_ = '\0';      // the quote of a quoted run, or NUL
    bool self_closing_ = false;
    bool section_ended_ = false;
    int tag_offset_ = 0;  // where the current tag's "<" is
};
