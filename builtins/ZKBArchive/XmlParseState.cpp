/*
 * Parses XML one character at a time through a mode machine, from a file read in 8192-byte pieces
 * or from text read in place, and builds into the output a structure per element with name,
 * lineno, offset, value, attribute, tags and children members. Open elements sit on a stack of
 * XmlElementNode with the root in slot 0. Parse feeds bytes to Step until the input ends, a step
 * fails, or, with a level above 0, an element at that depth closes. A later Parse resumes there,
 * first popping that element and dropping its parent's tags and children, so that only one section
 * stays in the output at a time.
 */
#include "builtins/ZKBArchive/XmlParseState.h"

#include <climits>
#include <cstdint>

#include "builtins/ZKBArchive/XmlParseContext.h"

namespace {

// Size of the file buffer made by OpenFile and of every read done by Fill.
constexpr int kReadSize = 8192;
constexpr char kCDataOpening[] = "![CDATA[";
constexpr int kCDataOpeningLength = sizeof kCDataOpening - 1;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SetText(zkVariable variable, const std::string& text) {
    zkVariable_SetValue(variable, text.data(), static_cast<int>(text.size()));
}

}  // namespace

// root_ is a variable of the state's own; MakeRoot hangs it into the output under the root's name,
// and the destructor frees it.
XmlParseState::XmlParseState(zkProgram program, int level)
    : program_(program), level_(level), root_(zkVariable_Allocate("", 0, "", 0)) {}

XmlParseState::~XmlParseState() {
    CloseFile();
    for (XmlElementNode*& node : stack_) {
        delete node;
        node = nullptr;
    }
    zkVariable_Free(root_);
    // A buffer given by UseText belongs to the caller and is never freed here.
    if (owns_buffer_) delete[] buffer_;
}

bool XmlParseState::OpenFile(int location, const char* path, int length) {
    file_ = zkFile_Open(program_, location, path, length, 1);
    if (file_ == nullptr) return false;
    path_.assign(path, static_cast<size_t>(length));
    location_ = location;
    buffer_ = new char[kReadSize];
    owns_buffer_ = true;
    return true;
}

void XmlParseState::UseText(const char* text, int length) {
    // The text is only read through buffer_; the cast lets one pointer serve both the file buffer
    // and text in place.
    buffer_ = const_cast<char*>(text);
    owns_buffer_ = false;
    bytes_ = length;
    position_ = 0;
}

void XmlParseState::CloseFile() {
    if (file_ != nullptr) zkFile_Close(file_);
    file_ = nullptr;
}

bool XmlParseState::Fill() {
    // Unread bytes remain, so nothing is read; with text in place (owns_buffer_ false), running
    // out is the end.
    if (position_ < bytes_) return true;
    if (!owns_buffer_ || file_ == nullptr) return false;
    int n = zkFile_Read(file_, buffer_, kReadSize);
    if (n < 1) return false;
    // File positions (tag offsets, a saved state's position) are 32-bit integers.
    if (int64_t{buffer_start_} + bytes_ + n > INT_MAX) {
        beyond_positions_ = true;
        return false;
    }
    // buffer_start_ moves past the previous piece, so buffer_start_ + position_ is a byte's offset
    // in the file: after two pieces of 8192 bytes the third starts at 16384.
    buffer_start_ += bytes_;
    bytes_ = n;
    position_ = 0;
    return true;
}

XmlParseState::Result XmlParseState::Parse(XmlParseContext* context, zkVariable output) {
    context_ = context;
    output_ = output;
    section_ended_ = false;
    // Member handles are forgotten because the script may have changed the output since the last
    // call; only slots 0 to stack_position_ hold nodes.
    for (int i = 0; i <= stack_position_; i++) {
        if (stack_[i] != nullptr) stack_[i]->ForgetMembers();
    }
    // A state stopped at a section end must pop that element before any new byte is read.
    ResumeAfterSection();
    for (;;) {
        if (!Fill()) {
            if (beyond_positions_) {
                Fail("File too large");
                return Result::kFailed;
            }
            // End of input, or a read that returns less than one byte, closes the file and ends
            // the parse normally.
            CloseFile();
            return Result::kEnd;
        }
        char c = buffer_[position_++];
        if (!Step(c)) return Result::kFailed;
        // Counting after Step means that a newline ending a tag name still belongs to that tag's
        // line.
        if (c == '\n') line_++;
        // The section ends right after the ">" that closes its element.
        if (section_ended_ && mode_ == Mode::kText) {
            section_ended_ = false;
            return Result::kSectionEnd;
        }
    }
}

void XmlParseState::ResumeAfterSection() {
    if (!restart_) return;
    restart_ = false;
    // After a section end stack_position_ equals the level, at least 1, so there is an element to
    // pop above the root.
    if (!root_found_ || stack_position_ == 0) return;
    // The element whose close ended the section was left on the stack by CloseTag or
    // CloseSelfClosed for this pop.
    PopNode();
    Innermost()->DropChildren();
}

bool XmlParseState::Fail(const std::string& text) {
    // Closing the file makes any later Parse on this state end at once instead of reading on.
    CloseFile();
    context_->SetError(text, line_);
    return false;
}

bool XmlParseState::Step(char c) {
    switch (mode_) {
        // Text gathers in pending_ until the next tag, where HandleTag stores it as the innermost
        // element's value.
        case Mode::kText:
            if (c != '<') {
                pending_ += c;
                return true;
            }
            // position_ has already moved past the '<', hence the minus one: a '<' at index 10 of
            // a piece starting at 8192 gives offset 8202.
            tag_offset_ = buffer_start_ + position_ - 1;
            scratch_.clear();
            cdata_matched_ = 0;
            mode_ = Mode::kTagOpen;
            return true;
        case Mode::kTagOpen:
            // Characters are matched against "![CDATA[" while they fit; the first mismatch hands
            // over to kTagName with the characters so far in scratch_, so "<!-" reaches kTagName
            // as "!-".
            scratch_ += c;
            if (c != kCDataOpening[cdata_matched_]) {
                mode_ = Mode::kTagName;
            } else if (++cdata_matched_ == kCDataOpeningLength) {
                scratch_.clear();
                brackets_ = 0;
                mode_ = Mode::kCData;
            }
            return true;
        case Mode::kCData:
            // brackets_ counts consecutive ']'; a '>' after two or more ends the section and the
            // last two ']' are cut, so "a]]>" yields "a".
            if (c == '>' && brackets_ >= 2) {
                scratch_.resize(scratch_.size() - 2);
                pending_ += scratch_;
                scratch_.clear();
                mode_ = Mode::kText;
                return true;
            }
            scratch_ += c;
            brackets_ = c == ']' ? brackets_ + 1 : 0;
            return true;
        case Mode::kTagName:
            // The second '-' of "<!--" starts a comment instead of a tag name.
            if (c == '-' && scratch_ == "!-") {
                dashes_ = 0;
                mode_ = Mode::kComment;
                return true;
            }
            if (IsSpace(c) || c == '/' || c == '>') return EndTagName(c);
            scratch_ += c;
            return true;
        case Mode::kDeclaration:
            // Quotes are tracked so that a '>' inside a quoted value does not end the declaration.
            if (c == '"' || c == '\'') {
                if (quote_ == '\0') {
                    quote_ = c;
                } else if (quote_ == c) {
                    quote_ = '\0';
                }
            } else if (c == '>' && quote_ == '\0') {
                mode_ = Mode::kText;
            }
            return true;
        case Mode::kComment:
            // dashes_ counts consecutive '-'; a '>' after two or more ends the comment, and any
            // other character resets the count.
            if (c == '-') {
                dashes_++;
            } else if (c == '>' && dashes_ >= 2) {
                mode_ = Mode::kText;
            } else {
                dashes_ = 0;
            }
            return true;
        case Mode::kAttributeGap:
            // after_gap_ says whether a name or a value follows the gap; a quote starts a quoted
            // token with scratch_ empty, anything else an unquoted one.
            if (c == '>') {
                EndOfTag();
            } else if (IsSpace(c)) {
                self_closing_ = false;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
                scratch_.clear();
                mode_ = after_gap_;
            } else {
                quote_ = '\0';
                scratch_.assign(1, c);
                // self_closing_ follows whether the last character outside quotes was '/', so
                // "<a/>" and "<a x='1'/>" both close the element at '>'.
                self_closing_ = c == '/';
                mode_ = after_gap_;
            }
            return true;
        case Mode::kAttributeName:
            if (IsSpace(c) || c == '>' || c == '=') {
                EndAttributeName();
                if (c == '>') {
                    EndOfTag();
                } else if (c == '=') {
                    after_gap_ = Mode::kAttributeValue;
                    mode_ = Mode::kAttributeGap;
                } else {
                    mode_ = Mode::kAfterName;
                }
                return true;
            }
            scratch_ += c;
            self_closing_ = c == '/';
            return true;
        case Mode::kAfterName:
            if (c == '=') {
                after_gap_ = Mode::kAttributeValue;
                mode_ = Mode::kAttributeGap;
            } else if (c == '>') {
                EndOfTag();
            } else if (!IsSpace(c)) {
                quote_ = '\0';
                scratch_.assign(1, c);
                self_closing_ = c == '/';
                mode_ = Mode::kAttributeName;
            }
            return true;
        case Mode::kAttributeValue:
            // A quoted value ends only at its own quote; an unquoted one at a blank or '>'. The
            // ending character is not stored.
            if (quote_ != '\0') {
                if (c != quote_) {
                    scratch_ += c;
                    return true;
                }
            } else if (!IsSpace(c) && c != '>') {
                scratch_ += c;
                self_closing_ = c == '/';
                return true;
            }
            SetAttributeValue();
            if (c == '>' && quote_ == '\0') {
                EndOfTag();
            } else {
                after_gap_ = Mode::kAttributeName;
                mode_ = Mode::kAttributeGap;
            }
            return true;
    }
    return true;
}

bool XmlParseState::EndTagName(char c) {
    std::string tag;
    tag.swap(scratch_);
    // Processing instructions and the XML declaration are skipped.
    if (tag.size() > 1 && tag[0] == '?') {
        quote_ = '\0';
        mode_ = c == '>' ? Mode::kText : Mode::kDeclaration;
        return true;
    }
    if (!HandleTag(tag)) return false;
    if (c == '>') {
        self_closing_ = false;
        mode_ = Mode::kText;
    } else {
        self_closing_ = c == '/';
        after_gap_ = Mode::kAttributeName;
        mode_ = Mode::kAttributeGap;
    }
    return true;
}

bool XmlParseState::HandleTag(const std::string& tag) {
    // The first tag makes the root; no text is stored for it at this point.
    if (!root_found_) {
        MakeRoot(tag);
        return true;
    }
    // An empty name, as in "< ", is ignored.
    if (tag.empty()) return true;
    // Text before any later tag replaces the innermost element's value: in "<a>x<b/>y</a>" a's
    // value becomes "x", then "y".
    if (!pending_.empty()) {
        SetText(Innermost()->Value(), pending_);
        pending_.clear();
    }
    if (tag[0] == '/') return CloseTag(tag);
    return OpenChild(tag);
}

void XmlParseState::MakeRoot(const std::string& tag) {
    root_found_ = true;
    root_name_ = context_->ReplaceColons(tag);
    // The output member uses the colon-replaced name, while the "name" member and the node keep
    // the tag as written.
    zkVariable_Set_Struct_Member(root_name_.data(), static_cast<int>(root_name_.size()), root_,
                                 output_);
    FillElement(root_, tag);
    stack_position_ = 0;
    stack_[0] = new XmlElementNode(tag, root_);
}

void XmlParseState::FillElement(zkVariable element, const std::string& tag) {
    SetText(zkVariable_Struct_Member("name", 4, element, 1), tag);
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("lineno", 6, element, 1), line_);
    zkVariable_SetValue_Integer(zkVariable_Struct_Member("offset", 6, element, 1), tag_offset_);
}

bool XmlParseState::CloseTag(const std::string& tag) {
    // The root's closing tag compares nothing and removes nothing: later elements go on into
    // the root.
    if (stack_position_ == 0) return true;
    const std::string& open = Innermost()->name;
    // Compared from index 1 to skip the '/' of the closing tag.
    if (tag.compare(1, std::string::npos, open) != 0) {
        return Fail("Expected '/" + open + "', found '" + tag + "'");
    }
    // The element at the section level stays on the stack; ResumeAfterSection pops it at the next
    // call.
    if (level_ > 0 && stack_position_ == level_) {
        section_ended_ = true;
        return true;
    }
    PopNode();
    return true;
}

void XmlParseState::CloseSelfClosed() {
    if (stack_position_ == 0) return;
    if (level_ > 0 && stack_position_ == level_) {
        section_ended_ = true;
        return;
    }
    PopNode();
}

bool XmlParseState::OpenChild(const std::string& tag) {
    // Stops before PushNode would write slot kDepthLimit of the stack.
    if (stack_position_ + 1 == kDepthLimit) return Fail("xml depth limited to 512");
    XmlElementNode* parent = Innermost();
    // Above the section level only the current path stays.
    if (level_ > 0 && stack_position_ < level_) {
        parent->DropChildren();
        // Tags and Children are made again right after the drop so that both members exist, empty,
        // for the child below.
        parent->Tags();
        parent->Children();
    }
    std::string key = context_->ReplaceColons(tag);
    zkVariable child = zkVariable_Allocate("", 0, "", 0);
    // Each child goes into two arrays, tags.<name> for elements of that name and children for all
    // of them in document order, each time at the array's max index plus one.
    zkVariable same_name =
        zkVariable_Struct_Member(key.data(), static_cast<int>(key.size()), parent->Tags(), 1);
    zkVariable_Set_Array_Element(zkVariable_Array_Max(same_name) + 1, child, same_name);
    zkVariable children = parent->Children();
    zkVariable_Set_Array_Element(zkVariable_Array_Max(children) + 1, child, children);
    zkVariable_Free(child);  // the two arrays keep it
    FillElement(child, tag);
    PushNode(tag, child);
    return true;
}

void XmlParseState::PushNode(const std::string& name, zkVariable element) {
    stack_[++stack_position_] = new XmlElementNode(name, element);
}

void XmlParseState::PopNode() {
    delete stack_[stack_position_];
    stack_[stack_position_] = nullptr;
    stack_position_--;
}

void XmlParseState::EndOfTag() {
    // Only a '/' right before the '>' closes the element; otherwise it stays open for its content.
    if (self_closing_) CloseSelfClosed();
    self_closing_ = false;
    mode_ = Mode::kText;
}

void XmlParseState::EndAttributeName() {
    XmlElementNode* node = Innermost();
    node->current_attribute = nullptr;
    // A token ending in '/' is the tag's self-closing mark and makes no attribute.
    if (scratch_.empty() || scratch_.back() == '/') return;
    std::string key = context_->ReplaceColons(scratch_);
    zkVariable attribute =
        zkVariable_Struct_Member(key.data(), static_cast<int>(key.size()), node->Attributes(), 1);
    // An attribute given without a value keeps the empty string.
    zkVariable_SetValue(attribute, "", 0);
    node->current_attribute = attribute;
}

void XmlParseState::SetAttributeValue() {
    XmlElementNode* node = Innermost();
    // A value whose name made no attribute is dropped.
    if (node->current_attribute != nullptr) SetText(node->current_attribute, scratch_);
    node->current_attribute = nullptr;
}
