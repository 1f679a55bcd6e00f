/*
 * Holds one reference on each Variable: Insert retains after the base insertion, DeleteItem
 * releases, InsertVariable may skip the retain to adopt the caller's reference, and Free clears
 * before deleting itself.
 */
#include "values/VariableList.h"

VariableList::VariableList() : List<Variable>(1) {}

VariableList::~VariableList() {
    // Cleared here, while DeleteItem still releases rather than deletes.
    if (Count() > 0) Clear();
}

void VariableList::Insert(Variable* variable, int position) {
    List<Variable>::Insert(variable, position);
    variable->Retain();
}

void VariableList::DeleteItem(Variable* variable) { variable->Release(); }

void VariableList::InsertVariable(Variable* variable, int position, bool retain) {
    List<Variable>::Insert(variable, position);
    if (retain) variable->Retain();
}

void VariableList::Free() {
    Clear();
    delete this;
}
