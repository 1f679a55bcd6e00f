/*
 * Checks VariableList's reference handling. Each Insert takes one reference, so the same variable
 * inserted twice counts twice. Clear and the list's destructor release them, and Remove hands its
 * reference to the caller. InsertVariable with false adopts the caller's reference instead of
 * taking a new one.
 */
#include <gtest/gtest.h>

#include "values/VariableList.h"

namespace {

TEST(VariableList, HoldsOneReferencePerInsertion) {
    Variable* v = new Variable("v", -1, 1);
    VariableList list;
    list.Insert(v, 2);
    list.Insert(v, 0);
    EXPECT_EQ(v->ReferenceCount(), 3);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), v);
    list.Clear();
    EXPECT_EQ(v->ReferenceCount(), 1);
    EXPECT_EQ(list.Count(), 0);

    list.Insert(v, 2);
    EXPECT_EQ(list.Remove(2), v);  // the list's reference passes to us
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(v->ReferenceCount(), 2);
    v->Release();

    list.Insert(v, 2);
    list.RemoveAll();
    // Still 2 after RemoveAll: the entry is dropped without its reference being released, so the
    // test releases that reference on the next line.
    EXPECT_EQ(v->ReferenceCount(), 2);
    v->Release();
    list.Insert(v, 2);  // released by the destructor
    v->Release();
}

TEST(VariableList, TakesOverAReference) {
    VariableList* list = new VariableList();
    Variable* kept = new Variable("k", -1, 1);
    list->InsertVariable(new Variable("v", -1, 2), 2, false);  // destroyed by Free
    list->InsertVariable(kept, 0, true);
    EXPECT_EQ(kept->ReferenceCount(), 2);
    EXPECT_EQ(list->Last()->ValueInteger(), 2);
    list->Free();
    EXPECT_EQ(kept->ReferenceCount(), 1);
    kept->Release();
}

}  // namespace
