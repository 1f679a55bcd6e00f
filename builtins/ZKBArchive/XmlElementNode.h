// XmlElementNode: the XML parser's handle on one open element: its name as written and its
// structure variable, on which the node holds a reference of its own. Between two section calls
// the output belongs to the script, which may delete or replace any part of it: the node keeps
// its element alive, and the members the parser fills are found again by name at each use.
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

    // The element's member, made when missing.
    zkVariable Member(const char* member) const {
        return zkVariable_Struct_Member(member, -1, element, 1);
    }
    zkVariable Children() const { return Member("children"); }
    zkVariable Tags() const { return Member("tags"); }
    zkVariable Value() const { return Member("value"); }
    zkVariable Attributes() const { return Member("attribute"); }

    // Deletes the members "tags" and "children".
    void DropChildren() const {
        zkVariable_Delete_Struct_Member("tags", 4, element);
        zkVariable_Delete_Struct_Member("children", 8, element);
    }

    const std::string name;
    const zkVariable element;
    // Where the next attribute value goes; set and used within one tag, so never across calls.
    zkVariable current_attribute = nullptr;

   private:
    zkVariable hold_;  // a private array holding the element
};
