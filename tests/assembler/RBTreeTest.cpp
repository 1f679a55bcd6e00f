// Property tests of RBTree: random and ordered runs checked against std::set,
// with the red-black invariants verified after every change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "assembler/RBTree.h"

namespace {

// Test element with an int key. When a counter is given, the virtual destructor increments it, so
// tests can count how many items the tree deleted.
struct Item {
    explicit Item(int k, int* deletions = nullptr) : key(k), deleted(deletions) {}
    virtual ~Item() {
        if (deleted != nullptr) ++*deleted;
    }
    int key;
    int* deleted;
};

// Adapts RBTree to Item with an int key. KeyOf and Compare are the two hooks the tree uses to
// order and look up items.
class IntTree : public RBTree<Item, int> {
   public:
    // The tests pass 1 when the tree should delete its items on Clear and on destruction, and 0
    // when the caller keeps them.
    explicit IntTree(int owns) : RBTree<Item, int>(owns) {}
    int KeyOf(const Item* item) const override { return item->key; }
    // Three-way comparison of a key against an item's key. For example, key 3 against item 5 gives
    // -1, and equal keys give 0, which is how a duplicate is detected.
    int Compare(int key, const Item* item) const override {
        return key < item->key ? -1 : (key > item->key ? 1 : 0);
    }
};

using Node = IntTree::Node;

// Black height of the subtree, or -1 when an invariant fails. Checks key
// order between lo and hi too.
int CheckSubtree(const Node* node, long lo, long hi, int* height) {
    // An empty subtree counts as one black leaf with no height, so a single black node returns 1 +
    // 1 = 2.
    if (node == nullptr) {
        *height = 0;
        return 1;
    }
    // The bounds are exclusive, so a repeated key or a key on the wrong side of an ancestor fails.
    // The starting bounds of ±2^40 lie outside every int key.
    if (node->item->key <= lo || node->item->key >= hi) return -1;
    // A red node must not have a red child.
    if (node->colour == IntTree::kRed && ((node->left && node->left->colour == IntTree::kRed) ||
                                          (node->right && node->right->colour == IntTree::kRed))) {
        return -1;
    }
    int left_height = 0, right_height = 0;
    int left = CheckSubtree(node->left, lo, node->item->key, &left_height);
    int right = CheckSubtree(node->right, node->item->key, hi, &right_height);
    // Both subtrees must have the same black height, and any failure below makes the whole check
    // fail.
    if (left < 0 || right < 0 || left != right) return -1;
    *height = 1 + std::max(left_height, right_height);
    // Black height counts black nodes and the null leaf. Height, by contrast, counts every node on
    // the longest path.
    return left + (node->colour == IntTree::kBlack ? 1 : 0);
}

// Checks the invariants and that the tree holds exactly the model's keys.
void ExpectValid(const IntTree& tree, const std::set<int>& model) {
    const Node* root = tree.Root();
    if (root != nullptr) {
        // The root must always be black.
        EXPECT_EQ(root->colour, IntTree::kBlack);
    }
    int height = 0;
    // An ASSERT inside a void helper returns only from the helper. This is why the random test
    // wraps each call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GE(CheckSubtree(root, -1L << 40, 1L << 40, &height), 0);
    // Red-black bound on height is 2·log2(n+1). For n = 1000 that is about 19.93, so the height
    // must be at most 19. The 1e-9 absorbs rounding when n+1 is a power of two, as with n = 3,
    // where the bound is exactly 4.
    EXPECT_LE(height, 2 * std::log2(double(model.size()) + 1) + 1e-9);
    EXPECT_EQ(tree.Count(), static_cast<int>(model.size()));
    std::vector<int> keys;
    // ForEach must visit the items in key order to match the sorted contents of the set.
    tree.ForEach([&keys](const Item* item) { keys.push_back(item->key); });
    EXPECT_EQ(keys, std::vector<int>(model.begin(), model.end()));
}

TEST(RBTree, AscendingInsertsKeepInvariants) {
    IntTree tree(1);
    std::set<int> model;
    // Ascending keys make every insert land on the rightmost path, which forces repeated
    // rebalancing.
    for (int key = 1; key <= 1000; ++key) {
        ASSERT_EQ(tree.Insert(new Item(key)), 1);
        model.insert(key);
        ExpectValid(tree, model);
    }
    for (int key = 1; key <= 1000; ++key) {
        // Remove unlinks the item and hands it back, so the caller deletes it even though the tree
        // owns its items.
        Item* item = tree.Remove(key);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->key, key);
        delete item;
        model.erase(key);
        ExpectValid(tree, model);
    }
    EXPECT_EQ(tree.Root(), nullptr);
}

TEST(RBTree, RandomInsertsAndRemovalsMatchModel) {
    // A fixed seed makes every run reproducible.
    std::mt19937 random(12345);
    for (int round = 0; round < 20; ++round) {
        IntTree tree(1);
        std::set<int> model;
        for (int step = 0; step < 2000; ++step) {
            // Keys in 0..299 over 2000 steps make duplicate inserts and removals of missing keys
            // common. About two steps in three insert and one in three removes.
            int key = static_cast<int>(random() % 300);
            if (random() % 3 != 0) {
                Item* item = new Item(key);
                int inserted = tree.Insert(item);
                EXPECT_EQ(inserted, model.insert(key).second ? 1 : 0);
                // A rejected item is not taken by the tree, so the test must delete it itself.
                if (!inserted) delete item;
            } else {
                Item* item = tree.Remove(key);
                EXPECT_EQ(item != nullptr, model.erase(key) == 1);
                // For a missing key, item is null and deleting it does nothing.
                delete item;
            }
            ASSERT_NO_FATAL_FAILURE(ExpectValid(tree, model));
        }
        std::vector<int> order(model.begin(), model.end());
        // The remaining keys are removed in random order so that every rebalancing case of removal
        // is exercised.
        std::shuffle(order.begin(), order.end(), random);
        for (int key : order) {
            delete tree.Remove(key);
            model.erase(key);
            ASSERT_NO_FATAL_FAILURE(ExpectValid(tree, model));
        }
        EXPECT_EQ(tree.Count(), 0);
    }
}

TEST(RBTree, RemovingRootOfThreeKeepsOthers) {
    IntTree tree(1);
    for (int key : {2, 1, 3}) tree.Insert(new Item(key));
    // The root key is read from the tree rather than assumed, so the test removes whichever node
    // ended up at the root.
    int root_key = tree.Root()->item->key;
    delete tree.Remove(root_key);
    std::set<int> model = {1, 2, 3};
    model.erase(root_key);
    ExpectValid(tree, model);
    for (int key : model) EXPECT_NE(tree.Find(key), nullptr);
}

TEST(RBTree, EmptyAndMissingKeys) {
    IntTree tree(1);
    EXPECT_EQ(tree.Find(5), nullptr);
    EXPECT_EQ(tree.Remove(5), nullptr);
    tree.Insert(new Item(5));
    EXPECT_EQ(tree.Remove(6), nullptr);
    EXPECT_EQ(tree.Count(), 1);
}

TEST(RBTree, EqualKeyIsNotLinked) {
    IntTree tree(1);
    Item* first = new Item(7);
    // The second item lives on the stack. If the owning tree linked it despite the equal key, it
    // would later delete a stack object.
    Item second(7);
    EXPECT_EQ(tree.Insert(first), 1);
    EXPECT_EQ(tree.Insert(&second), 0);
    EXPECT_EQ(tree.Count(), 1);
    // Find must still return the first item, not the rejected one.
    EXPECT_EQ(tree.Find(7), first);
}

TEST(RBTree, ClearDeletesOwnedItemsOnce) {
    int deletions = 0;
    {
        IntTree tree(1);
        for (int key = 0; key < 50; ++key) tree.Insert(new Item(key, &deletions));
        // Clear must delete each of the 50 owned items exactly once and leave the tree reusable.
        tree.Clear();
        EXPECT_EQ(deletions, 50);
        EXPECT_EQ(tree.Count(), 0);
        EXPECT_EQ(tree.Root(), nullptr);
        // This item is deleted by the tree's destructor at the end of the block, bringing the
        // count to 51.
        tree.Insert(new Item(1, &deletions));
    }
    EXPECT_EQ(deletions, 51);
}

TEST(RBTree, TreeNotOwningLeavesItems) {
    int deletions = 0;
    std::vector<Item> items;
    // Reserving space stops the vector from reallocating. Reallocating would destroy the
    // moved-from Items, bump the counter, and invalidate the pointers given to the tree.
    items.reserve(10);
    for (int key = 0; key < 10; ++key) items.emplace_back(key, &deletions);
    {
        IntTree tree(0);
        for (Item& item : items) tree.Insert(&item);
    }
    // The vector's own destruction happens after this check, so any deletion counted here would
    // have come from the tree.
    EXPECT_EQ(deletions, 0);
}

}  // namespace
