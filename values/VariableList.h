// An ordered list of Variables holding one reference on each: inserting
// retains, clearing and freeing release. Remove and RemoveAll hand the
// list's references over to the caller. Readers through the cursor borrow.
#pragma once

#include "core/List.h"
#include "values/Variable.h"

class VariableList : public List<Variable> {
   public:
    VariableList();
    // Releases every Variable still in the list.
    ~VariableList() override;

    // The list's insertion (0 at the head, 1 before the current node, 2 at
    // the tail), then Retain.
    void Insert(Variable* variable, int position) override;
    // Releases instead of deleting.
    void DeleteItem(Variable* variable) override;

    // Retains only when asked; otherwise the list takes over the caller's
    // reference.
    virtual void InsertVariable(Variable* variable, int position, bool retain);
    // Clears the list and deletes it.
    virtual void Free();
};
