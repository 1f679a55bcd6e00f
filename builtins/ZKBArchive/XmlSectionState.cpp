// Saving a section parse into a script structure and rebuilding it from one, possibly in
// another request. The saved "master_root" is the chain of open elements above the current
// section, each link element 1 of its parent's "children" and of its parent's
// "tags".<its own name>.
#include <algorithm>

#include "builtins/ZKBArchive/XmlParseContext.h"
#include "builtins/ZKBArchive/XmlParseState.h"

namespace {

constexpr const char* kElementMembers[] = {"name", "lineno", "offset", "attribute"};
constexpr int kReadSize = 8192;

void SetInteger(zkVariable target, const char* member, int value) {
    zkVariable_SetValue_Integer(zkVariable_Struct_Member(member, -1, target, 1), value);
}

void SetText(zkVariable target, const char* member, const std::string& text) {
    zkVariable_SetValue(zkVariable_Struct_Member(member, -1, target, 1), text.data(),
                        static_cast<int>(text.size()));
}

// A member of source, made empty when it is missing.
zkVariable Member(zkVariable source, const char* member) {
    return zkVariable_Struct_Member(member, -1, source, 1);
}

std::string TextOf(zkVariable variable) {
    int length = 0;
    const char* text = zkVariable_Value(variable, &length);
    return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// Copies the four members that describe an element from one structure to another.
void CopyElementMembers(zkVariable from, zkVariable to) {
    if (from == nullptr) return;
    for (const char* member : kElementMembers) {
        zkVariable value = zkVariable_Struct_Member(member, -1, from, 0);
        if (value == nullptr) continue;
        zkVariable copy = zkVariable_Allocate_Copy(value);
        zkVariable_Set_Struct_Member(member, -1, copy, to);
        zkVariable_Free(copy);
    }
}

// Stores child as element 1 of parent's "children" and of its "tags".<key>.
void LinkFirstChild(zkVariable parent, const std::string& key, zkVariable child) {
    zkVariable_Set_Array_Element(1, child, Member(parent, "children"));
    zkVariable tags = Member(parent, "tags");
    zkVariable_Set_Array_Element(
        1, child, zkVariable_Struct_Member(key.data(), static_cast<int>(key.size()), tags, 1));
}

}  // namespace

void XmlParseState::Save(const XmlParseContext* context, zkVariable target) const {
    SetInteger(target, "restart", restart_ ? 1 : 0);
    SetInteger(target, "level", level_);
    SetInteger(target, "lineno", line_);
    SetInteger(target, "file_pos", buffer_start_ + position_);
    SetInteger(target, "found_root_tag", root_found_ ? 1 : 0);
    SetText(target, "root", root_name_);
    SetText(target, "filepath", path_);
    SetInteger(target, "file_location", location_);
    SetInteger(target, "stack_pos", stack_position_);
    zkVariable_Delete_Struct_Member("master_root", 11, target);
    zkVariable parent = Member(target, "master_root");
    if (!root_found_) return;
    CopyElementMembers(stack_[0]->element, parent);
    int limit = std::min(stack_position_, level_);
    for (int i = 1; i < limit; i++) {
        zkVariable link = zkVariable_Allocate("", 0, "", 0);
        CopyElementMembers(stack_[i]->element, link);
        LinkFirstChild(parent, context->ReplaceColons(stack_[i]->name), link);
        zkVariable_Free(link);
        parent = link;
    }
}

XmlParseState* XmlParseState::Restore(XmlParseContext* context, zkVariable source, bool* reopened) {
    *reopened = false;
    int level = zkVariable_Value_Integer(Member(source, "level"));
    int stack_position = zkVariable_Value_Integer(Member(source, "stack_pos"));
    int file_position = zkVariable_Value_Integer(Member(source, "file_pos"));
    // The saved state may have travelled through a client: a stack position outside the
    // stack, or a negative level or position, cannot come from a parse.
    if (stack_position < 0 || stack_position >= kDepthLimit || level < 0 || file_position < 0) {
        return nullptr;
    }
    auto* state = new XmlParseState(context->Program(), level);
    state->restart_ = zkVariable_Value_Integer(Member(source, "restart")) != 0;
    state->line_ = zkVariable_Value_Integer(Member(source, "lineno"));
    state->root_found_ = zkVariable_Value_Integer(Member(source, "found_root_tag")) != 0;
    state->root_name_ = TextOf(Member(source, "root"));
    state->path_ = TextOf(Member(source, "filepath"));
    state->location_ = zkVariable_Value_Integer(Member(source, "file_location"));
    state->buffer_ = new char[kReadSize];
    state->owns_buffer_ = true;
    state->buffer_start_ = file_position;

    zkVariable link = Member(source, "master_root");
    if (state->root_found_) {
        CopyElementMembers(link, state->root_);
        state->stack_[0] = new XmlElementNode(TextOf(Member(link, "name")), state->root_);
        for (int i = 1; i <= stack_position; i++) {
            zkVariable children = link ? zkVariable_Struct_Member("children", 8, link, 0) : nullptr;
            link = children ? zkVariable_Array_Element(1, children, 0) : nullptr;
            zkVariable name = link ? zkVariable_Struct_Member("name", 4, link, 0) : nullptr;
            std::string tag = name ? TextOf(name) : std::string();
            XmlElementNode* parent = state->stack_[i - 1];
            std::string key = context->ReplaceColons(tag);
            zkVariable child = zkVariable_Allocate("", 0, "", 0);
            zkVariable same_name = zkVariable_Struct_Member(
                key.data(), static_cast<int>(key.size()), parent->Tags(), 1);
            zkVariable_Set_Array_Element(zkVariable_Array_Max(same_name) + 1, child, same_name);
            zkVariable_Set_Array_Element(zkVariable_Array_Max(parent->Children()) + 1, child,
                                         parent->Children());
            zkVariable_Free(child);
            CopyElementMembers(link, child);
            state->stack_[i] = new XmlElementNode(tag, child);
        }
        state->stack_position_ = stack_position;
    }
    // Only the script and data storage are places a parse reads from; a state naming another
    // location (the temporary directory, say) finds no file, as when the file is gone.
    if (state->location_ == kHostLocationScript || state->location_ == kHostLocationData) {
        state->file_ = zkFile_Open(context->Program(), state->location_, state->path_.data(),
                                   static_cast<int>(state->path_.size()), 1);
    }
    if (state->file_ != nullptr && zkFile_Seek(state->file_, file_position) == file_position) {
        *reopened = true;
    } else {
        state->CloseFile();
    }
    return state;
}
