/*
 * Tests the hash table, list, stack and splay tree containers against expected values and against
 * standard-library models. Named records count how many of them are alive, so each test can check
 * which container deleted its items. The HashTableKey and SplayTreeKey specialisations tell the
 * containers how to get a key from a Named or Numbered item. Walks use each container's own cursor
 * (First/Next, Top/Below); the helpers copy those walks into vectors for comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/HashTable.h"
#include "core/List.h"
#include "core/SplayTree.h"
#include "core/Stack.h"
#include "core/String.h"

// Test items: a named record that counts how many of its kind are alive.
struct Named {
    // Goes up in the constructor and down in the destructor, so comparing it with a value taken
    // earlier shows whether every owned item was deleted exactly once.
    static int alive;
    Named(std::string n, int i = 0) : name(std::move(n)), id(i) { alive++; }
    ~Named() { alive--; }
    std::string name;
    int id;
};
int Named::alive = 0;

// Hands the table the name's bytes with an explicit length, so keys are compared by length and
// bytes, without needing a terminating NUL.
template <>
struct HashTableKey<Named> {
    static const char* Key(const Named* item, int* length) {
        *length = static_cast<int>(item->name.size());
        return item->name.data();
    }
};

struct Numbered {
    int32_t number;
};

// Numbered gives an integer key instead of text; Find then takes the four bytes of an int32_t as
// its key (see IntegerKey).
template <>
struct HashTableKey<Numbered> {
    static int32_t IntegerKey(const Numbered* item) { return item->number; }
};

// Orders Named items by id. Compare returns -1, 0 or 1 by the sign of key minus id, and equal ids
// are allowed, as the multiset model shows.
template <>
struct SplayTreeKey<Named, int> {
    static int KeyOf(const Named* item) { return item->id; }
    static int Compare(const int& key, const Named* item) {
        return key < item->id ? -1 : (key > item->id ? 1 : 0);
    }
};

namespace {

// Uses the table's internal cursor, so it must not run while another First/Next walk on the same
// table is in progress.
std::vector<std::string> Names(HashTable<Named>& table) {
    std::vector<std::string> names;
    for (Named* n = table.First(); n != nullptr; n = table.Next()) names.push_back(n->name);
    return names;
}

// A first constructor argument of 1 makes the table delete its items, and a second of 1 folds
// case. Insert returns the slot index. Find with length -1 takes the whole C string. A duplicate
// key finds the earliest insert until that one is removed. Only first is deleted here because
// Remove hands the item back, and the table deletes "other" and second.
TEST(HashTable, DuplicateKeysKeepInsertionOrder) {
    HashTable<Named> table(1, 0, 12, 512);
    Named* first = new Named("key", 1);
    Named* second = new Named("key", 2);
    EXPECT_EQ(table.Insert(first), 0);
    EXPECT_EQ(table.Insert(new Named("other")), 1);
    EXPECT_EQ(table.Insert(second), 2);
    EXPECT_EQ(table.Find("key", -1), first);
    EXPECT_EQ(table.Remove("key", 3), first);
    EXPECT_EQ(table.Find("key", 3), second);
    delete first;
}

// Count is one past the highest used slot, not the number of live items. After "d" and then "c"
// are removed, the top falls past "b"'s empty slot 1, which leaves a count of 1, and the next
// insert refills slot 1.
TEST(HashTable, RemovedSlotsAndCount) {
    HashTable<Named> table(1, 0, 12, 512);
    for (const char* name : {"a", "b", "c", "d"}) table.Insert(new Named(name));
    delete table.Remove("b", -1);  // a hole in the middle stays
    EXPECT_EQ(table.Count(), 4);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "c", "d"}));
    delete table.Remove("d", -1);  // the top slot: count drops past the hole
    delete table.Remove("c", -1);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Insert(new Named("e")), 1);  // the lowest freed slot is reused
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "e"}));
    EXPECT_EQ(table.Remove("zz", -1), nullptr);
}

// The length 7 covers exactly "KEYWORD", so a match shows folded comparison rather than prefix
// matching.
TEST(HashTable, CaseInsensitiveTables) {
    HashTable<Named> exact(1, 0, 12, 512);
    HashTable<Named> no_case(1, 1, 12, 512);
    exact.Insert(new Named("KeyWord"));
    no_case.Insert(new Named("KeyWord"));
    EXPECT_EQ(exact.Find("keyword", -1), nullptr);
    ASSERT_NE(no_case.Find("keyword", -1), nullptr);
    EXPECT_EQ(no_case.Find("KEYWORD", 7)->name, "KeyWord");

    // String items always compare without regard to case.
    HashTable<String> strings(1, 1, 12, 512);
    strings.Insert(new String("Define", -1));
    EXPECT_NE(strings.Find("DEFINE", -1), nullptr);
}

// Clear deletes all 20 owned items and leaves the table usable. The borrowing table (first
// argument 0) must not delete kept, which is a stack object.
TEST(HashTable, OwningTablesDeleteTheirItems) {
    int before = Named::alive;
    {
        HashTable<Named> owning(1, 0, 4, 8);
        for (int i = 0; i < 20; i++) owning.Insert(new Named("n" + std::to_string(i)));
        owning.Clear();
        EXPECT_EQ(Named::alive, before);
        EXPECT_EQ(owning.Count(), 0);
        EXPECT_EQ(owning.First(), nullptr);
        owning.Insert(new Named("again"));
    }
    EXPECT_EQ(Named::alive, before);
    Named kept("kept");
    {
        HashTable<Named> borrowing(0, 0, 12, 512);
        borrowing.Insert(&kept);
    }
    EXPECT_EQ(kept.name, "kept");
}

// The duplicate 5 finds items[0], the first one inserted. A key that is not there (6) gives null
// rather than a nearby item.
TEST(HashTable, IntegerKeys) {
    HashTable<Numbered> table(0, 0, 2, 4);
    std::vector<Numbered> items = {{5}, {-7}, {5}, {100000}};
    for (Numbered& n : items) table.Insert(&n);
    int32_t key = 5;
    EXPECT_EQ(table.Find(reinterpret_cast<const char*>(&key), 4), &items[0]);
    key = -7;
    EXPECT_EQ(table.Find(reinterpret_cast<const char*>(&key), 4), &items[1]);
    key = 6;
    EXPECT_EQ(table.Find(reinterpret_cast<const char*>(&key), 4), nullptr);
}

// Random inserts and removes against a model, in tables whose buckets and arrays start tiny
// and grow many times.
TEST(HashTable, AgreesWithAModelWhileGrowing) {
    // Runs once case-sensitive and once case-folding, with the two sizing arguments at their
    // smallest (0 and 1), so buckets and slot arrays grow many times over 20000 steps.
    for (int case_insensitive : {0, 1}) {
        HashTable<Named> table(1, case_insensitive, 0, 1);
        std::multimap<std::string, int> model;  // folded key -> ids in insertion order
        std::mt19937 random(42 + case_insensitive);
        auto fold = [&](std::string s) {
            if (case_insensitive) {
                for (char& c : s) c = static_cast<char>(std::tolower(c));
            }
            return s;
        };
        for (int step = 0; step < 20000; step++) {
            std::string key;
            int length = 1 + static_cast<int>(random() % 3);
            // Keys of 1 to 3 characters from six letters give frequent collisions, duplicates and
            // case-only differences.
            for (int i = 0; i < length; i++) key += "aAbB_["[random() % 6];
            // On average three inserts come for each remove, so the table keeps growing while
            // holes are also made.
            if (random() % 4 != 0) {
                table.Insert(new Named(key, step));
                model.emplace(fold(key), step);
            } else {
                Named* removed = table.Remove(key.data(), length);
                auto it = model.find(fold(key));
                if (it == model.end()) {
                    EXPECT_EQ(removed, nullptr);
                } else {
                    ASSERT_NE(removed, nullptr);
                    EXPECT_EQ(removed->id, it->second);
                    model.erase(it);
                    delete removed;
                }
            }
        }
        // Looks each item up by its folded (lower-case) key, which must still find it in a
        // case-folding table.
        for (const auto& [key, id] : model) {
            Named* found = table.Find(key.data(), static_cast<int>(key.size()));
            ASSERT_NE(found, nullptr) << key;
            EXPECT_EQ(found->id, model.find(key)->second);
        }
        std::vector<int> ids;
        for (Named* n = table.First(); n != nullptr; n = table.Next()) ids.push_back(n->id);
        // Ids are step numbers, so slot order must follow insertion order.
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));  // insertion order
        EXPECT_EQ(ids.size(), model.size());
    }
}

std::vector<int> Items(List<int>& list) {
    std::vector<int> items;
    for (int* p = list.First(); p != nullptr; p = list.Next()) items.push_back(*p);
    return items;
}

// On an empty list, inserting at kCurrent makes the item head, tail and current. On a non-empty
// list, the item goes before current and becomes current, so inserting at the head gives a new
// head.
TEST(List, InsertPositionsAndCursor) {
    List<int> list(1);
    EXPECT_EQ(list.Remove(ListPosition::kHead), nullptr);
    EXPECT_EQ(list.Count(), 0);
    list.Insert(new int(2), ListPosition::kCurrent);  // empty: head, tail and current
    EXPECT_EQ(*list.Current(), 2);
    list.Insert(new int(3), ListPosition::kTail);
    list.Insert(new int(1), ListPosition::kHead);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 3}));
    list.Last();
    list.Insert(new int(9), ListPosition::kCurrent);  // before the tail
    EXPECT_EQ(*list.Current(), 9);
    EXPECT_EQ(*list.Next(), 3);
    EXPECT_EQ(*list.Previous(), 9);
    EXPECT_EQ(Items(list), (std::vector<int>{1, 2, 9, 3}));
    list.First();
    list.Insert(new int(0), ListPosition::kCurrent);  // before the head: the new head
    EXPECT_EQ(Items(list), (std::vector<int>{0, 1, 2, 9, 3}));
    EXPECT_EQ(list.Count(), 5);
}

// When the current node is removed, the cursor moves to the next node, or back to the previous one
// when the tail is removed. Removing the last node leaves First and Last at null.
TEST(List, RemoveMovesTheCursor) {
    List<int> list(1);
    for (int i = 1; i <= 4; i++) list.Insert(new int(i), ListPosition::kTail);
    list.First();
    list.Next();  // current: 2
    int* removed = list.Remove(ListPosition::kCurrent);
    EXPECT_EQ(*removed, 2);
    delete removed;
    EXPECT_EQ(*list.Current(), 3);
    list.Last();
    removed = list.Remove(ListPosition::kTail);  // the tail was current: cursor moves back
    EXPECT_EQ(*removed, 4);
    delete removed;
    EXPECT_EQ(*list.Current(), 3);
    list.First();
    removed = list.Remove(ListPosition::kHead);  // the head was current: cursor moves on
    EXPECT_EQ(*removed, 1);
    delete removed;
    EXPECT_EQ(*list.Current(), 3);
    removed = list.Remove(ListPosition::kCurrent);  // the only node
    delete removed;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

// Find moves the cursor to the item it finds and clears the cursor when nothing matches. Clear on
// the owning list deletes "a" and "b", so only the stranger is still alive. RemoveAll on a
// borrowing list unlinks kept without deleting it.
TEST(List, FindClearAndOwnership) {
    int before = Named::alive;
    List<Named> owning(1);
    Named* b = new Named("b");
    owning.Insert(new Named("a"), ListPosition::kTail);
    owning.Insert(b, ListPosition::kTail);
    owning.First();
    EXPECT_EQ(owning.Find(b), b);
    EXPECT_EQ(owning.Current(), b);
    Named stranger("x");
    EXPECT_EQ(owning.Find(&stranger), nullptr);
    EXPECT_EQ(owning.Current(), nullptr);
    owning.Clear();
    EXPECT_EQ(Named::alive, before + 1);  // only the stranger

    Named kept("kept");
    List<Named> borrowing(1);
    borrowing.Insert(&kept, ListPosition::kTail);
    borrowing.RemoveAll();
    EXPECT_EQ(borrowing.Count(), 0);
}

// Top puts the cursor on the newest entry and Below moves it down. Pop deletes every entry above
// the cursor and hands back the cursor's entry without deleting it. With the cursor on 2, entry 3
// is deleted, 2 is returned and one entry is left.
TEST(Stack, PopDiscardsEntriesAboveTheCursor) {
    Stack<int> stack(1);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    for (int i = 1; i <= 3; i++) stack.Push(new int(i));
    EXPECT_EQ(*stack.Top(), 3);
    EXPECT_EQ(*stack.Below(), 2);
    int* popped = stack.Pop();  // deletes 3, returns 2
    EXPECT_EQ(*popped, 2);
    delete popped;
    EXPECT_EQ(stack.Count(), 1);
    EXPECT_EQ(*stack.Top(), 1);
}

// Once Below has run past the bottom (null), Pop removes everything. It returns "bottom" and
// deletes "middle" and "top", so alive is back to before once bottom is deleted.
TEST(Stack, PopPastTheBottomTakesEverything) {
    int before = Named::alive;
    Stack<Named> stack(1);
    for (const char* name : {"bottom", "middle", "top"}) stack.Push(new Named(name));
    stack.Top();
    stack.Below();
    stack.Below();
    EXPECT_EQ(stack.Below(), nullptr);
    Named* bottom = stack.Pop();
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(bottom->name, "bottom");
    EXPECT_EQ(stack.Count(), 0);
    delete bottom;
    EXPECT_EQ(Named::alive, before);

    stack.Push(new Named("left over"));
    stack.Push(new Named("left over"));
    stack.Clear();
    EXPECT_EQ(Named::alive, before);
    EXPECT_EQ(stack.Count(), 0);
}

// The list is borrowing (0) because the tree still owns the items.
std::vector<int> InOrder(SplayTree<int, int>& tree) {
    List<int> list(0);
    tree.ToList(&list);
    return Items(list);
}

// Sizes 99, 100 and 5000 fall on both sides of the recursion limit named in the test. Keys are
// sorted before comparing, so repeated keys are counted too.
TEST(SplayTree, ToListIsSortedBelowAndAboveTheRecursionLimit) {
    for (int size : {99, 100, 5000}) {
        SplayTree<int, int> tree(1);
        std::vector<int> keys;
        for (int i = 0; i < size; i++) keys.push_back((i * 7919) % size);
        for (int k : keys) tree.Insert(new int(k));
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(InOrder(tree), keys) << size;
        EXPECT_EQ(tree.Count(), size);
    }
    // A degenerate, list-shaped tree is walked and freed without deep recursion.
    SplayTree<int, int> chain(1);
    for (int i = 0; i < 200000; i++) chain.Insert(new int(i));
    EXPECT_EQ(*chain.Minimum(), 0);
    EXPECT_EQ(*chain.Maximum(), 199999);
    EXPECT_EQ(InOrder(chain).size(), 200000u);
}

// Clear (which the destructor calls) frees every item once, in key order, whatever the tree's
// shape: ascending and descending chains and a mixed order, over and under the recursion limit.
TEST(SplayTree, ClearFreesEveryItemOnceInKeyOrder) {
    // The destructor calls Clear itself, because once the derived destructor has finished, virtual
    // calls made from the base destructor no longer reach this DeleteItem override.
    struct Recording : SplayTree<int, int> {
        Recording() : SplayTree<int, int>(1) {}
        ~Recording() override { Clear(); }
        void DeleteItem(int* item) override {
            freed.push_back(*item);
            delete item;
        }
        std::vector<int> freed;
    };
    for (int size : {1, 99, 100000}) {
        for (int shape = 0; shape < 3; shape++) {
            Recording tree;
            for (int i = 0; i < size; i++) {
                tree.Insert(new int(shape == 0   ? i
                                    : shape == 1 ? size - 1 - i
                                                 : (i * 7919) % size));
            }
            // Splays a middle key to the root, so Clear works on a reshaped tree rather than on
            // the tree as inserted.
            tree.Find(size / 2);
            tree.Clear();
            std::vector<int> expected(static_cast<size_t>(size));
            for (int i = 0; i < size; i++) expected[static_cast<size_t>(i)] = i;
            EXPECT_EQ(tree.freed, expected) << size << " " << shape;
            EXPECT_EQ(tree.Count(), 0);
            EXPECT_EQ(tree.Minimum(), nullptr);
        }
    }
}

// Successor and Predecessor are strict (greater than, less than), and the key itself need not be
// in the tree: Successor(25) gives 30 and Predecessor(10) gives null.
TEST(SplayTree, SuccessorAndPredecessorAreStrict) {
    SplayTree<int, int> tree(1);
    for (int k : {10, 20, 30, 40}) tree.Insert(new int(k));
    EXPECT_EQ(*tree.Successor(20), 30);
    EXPECT_EQ(*tree.Successor(25), 30);
    EXPECT_EQ(*tree.Successor(5), 10);
    EXPECT_EQ(tree.Successor(40), nullptr);
    EXPECT_EQ(*tree.Predecessor(30), 20);
    EXPECT_EQ(*tree.Predecessor(35), 30);
    EXPECT_EQ(tree.Predecessor(10), nullptr);
    EXPECT_EQ(tree.Find(25), nullptr);
    EXPECT_EQ(*tree.Find(40), 40);
}

// Keys inserted level by level make a balanced tree of depth four. Find(8) brings 8 to the root,
// and then each key from 1 to 15 is removed in turn. A second Remove of the same key must return
// null.
TEST(SplayTree, RemoveWithTwoChildren) {
    // Every item removed once from every possible tree position keeps the rest intact.
    for (int victim = 0; victim < 15; victim++) {
        SplayTree<int, int> tree(1);
        for (int k : {8, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}) tree.Insert(new int(k));
        tree.Find(8);  // the root has two children and its right child a left subtree
        int* removed = tree.Remove(victim + 1);
        ASSERT_NE(removed, nullptr);
        EXPECT_EQ(*removed, victim + 1);
        delete removed;
        std::vector<int> expected;
        for (int k = 1; k <= 15; k++) {
            if (k != victim + 1) expected.push_back(k);
        }
        EXPECT_EQ(InOrder(tree), expected);
        for (int k : expected) EXPECT_NE(tree.Find(k), nullptr) << k;
        EXPECT_EQ(tree.Remove(victim + 1), nullptr);
    }
}

// Random steps: a quarter are removes, a quarter check Successor against upper_bound and
// Predecessor against the element before lower_bound, and half are inserts of possibly repeated
// ids. At the end, alive equal to before shows that the tree's destructor deleted every item left
// in it.
TEST(SplayTree, AgreesWithAModel) {
    int before = Named::alive;
    {
        SplayTree<Named, int> tree(1);
        std::multiset<int> model;
        std::mt19937 random(7);
        for (int step = 0; step < 20000; step++) {
            int key = static_cast<int>(random() % 500);
            switch (random() % 4) {
                case 0: {
                    Named* removed = tree.Remove(key);
                    EXPECT_EQ(removed != nullptr, model.count(key) > 0);
                    if (removed != nullptr) {
                        EXPECT_EQ(removed->id, key);
                        model.erase(model.find(key));
                        delete removed;
                    }
                    break;
                }
                case 1: {
                    Named* next = tree.Successor(key);
                    auto it = model.upper_bound(key);
                    EXPECT_EQ(next == nullptr ? -1 : next->id, it == model.end() ? -1 : *it);
                    Named* previous = tree.Predecessor(key);
                    auto below = model.lower_bound(key);
                    EXPECT_EQ(previous == nullptr ? -1 : previous->id,
                              below == model.begin() ? -1 : *std::prev(below));
                    break;
                }
                default:
                    tree.Insert(new Named("", key));
                    model.insert(key);
            }
        }
        EXPECT_EQ(tree.Count(), static_cast<int>(model.size()));
        List<Named> list(0);
        tree.ToList(&list);
        std::vector<int> ids;
        for (Named* n = list.First(); n != nullptr; n = list.Next()) ids.push_back(n->id);
        EXPECT_EQ(ids, std::vector<int>(model.begin(), model.end()));
    }
    EXPECT_EQ(Named::alive, before);
}

}  // namespace
