// XmlElementNode: the XML parser's handle on one open element: its name as written, its
// structure variable, and that variable's members the parser fills (each found or made on first
// need, remembered until the parser drops or replaces it).
#pragma once

#include <string>

#include "hostbinding/HostInterface.h"

struct XmlElementNode {
    XmlElementNode(std::string element_name, zkVariable element_variable)
        : name(std::move(element_name)), element(element_variable) {}

    // The member, made when missing; cached in *slot.
    zkVariable Member(const char* member, zkVariable* slot) {
        if (*slot == nullptr) *slot = zkVariable_Struct_Member(member, -1, element, 1);
        return *slot;
    }
    zkVariable Children() { return Member("children", &children); }
    zkVariable Tags() { return Member("tags", &tags); }
    zkVariable Value() { return Member("value", &value); }
    zkVariable Attributes() { return Member("attribute", &attribute); }

    // Deletes the members "tags" and "children" and forgets them.
    void DropChildren() {
        zkVariable_Delete_Struct_Member("tags", 4, element);
        zkVariable_Delete_Struct_Member("children", 8, element);
        tags = children = nullptr;
    }

    std::string name;
    zkVariable element;  // held by its parent's containers (or the state, for the root)
    zkVariable children = nullptr;
    zkVariable tags = nullptr;
    zkVariable value = nullptr;
    zkVariable attribute = nullptr;
    zkVariable current_attribute = nullptr;  // where the next attribute value goes
};
