// XmlElementNode: the XML parser's handle on one open element: its name as written, its
// structure variable and the members the parser fills, each found or made on first need. Between
// two section calls the output belongs to the script, which may delete or replace any part of
// it: the node holds a reference of its own on its element, which cannot be found again by name,
// and the parser forgets the members at the start of every call and finds them again by name.
#pragma once

#include <string>

#include "hostbinding/HostInterface.h"

class XmlElementNode {
   public:
    XmlElementNode(std::string element_name, zkVariable element_variable)
        : name(std::move(element_name)),
          element(element_variable),
          hold_(zkVariable_Allocate("", 0, "", 0)) {
        zkVariable_Set_Array_Element(1, element, hold_);
    }
    ~XmlElementNode() { zkVariable_Free(hold_); }
    XmlElementNode(const XmlElementNode&) = delete;
    XmlElementNode& operator=(const XmlElementNode&) = delete;

    // The element's member, made when missing; remembered within one call.
    zkVariable Member(const char* member, zkVariable* slot) {
        if (*slot == nullptr) *slot = zkVariable_Struct_Member(member, -1, element, 1);
        return *slot;
    }
    zkVariable Children() { return Member("children", &children_); }
    zkVariable Tags() { return Member("tags", &tags_); }
    zkVariable Value() { return Member("value", &value_); }
    zkVariable Attributes() { return Member("attribute", &attribute_); }
    // Forgets the members found so far, so that each is found again by name: at the start of
    // every call, as the script may have deleted or replaced them since the last.
    void ForgetMembers() { children_ = tags_ = value_ = attribute_ = current_attribute = nullptr; }

    // Deletes the members "tags" and "children" and forgets them.
    void DropChildren() {
        zkVariable_Delete_Struct_Member("tags", 4, element);
        zkVariable_Delete_Struct_Member("children", 8, element);
        tags_ = children_ = nullptr;
    }

    const std::string name;
    const zkVariable element;
    // Where the next attribute value goes; set and used within one tag, so never across calls.
    zkVariable current_attribute = nullptr;

   private:
    zkVariable hold_;  // a private array holding the element
    zkVariable children_ = nullptr;
    zkVariable tags_ = nullptr;
    zkVariable value_ = nullptr;
    zkVariable attribute_ = nullptr;
};
