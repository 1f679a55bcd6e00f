// SplayTree<T,K>: a top-down splay tree of item pointers ordered by a key of type K.
// Equal keys may coexist; a new item goes after the equal ones. Lookups restructure the tree.
// An owning tree deletes the items it still holds when cleared or destroyed, through
// DeleteItem; Remove hands its item to the caller. Walks over trees of 100 items or more use
// an explicit stack instead of recursion, so deep trees cannot exhaust the call stack; Clear
// (and so the destructor) needs neither, and takes no memory.
//
// The key of an item and the order come from SplayTreeKey<T,K> (by default the item itself
// converted to K, compared with <), or from a subclass overriding KeyOf and Compare.
#pragma once

#include <cstdlib>
#include <type_traits>

#include "core/List.h"
#include "core/Stack.h"

template <class T, class K>
struct SplayTreeKey {
    static K KeyOf(const T* item) {
        if constexpr (std::is_convertible_v<const T&, K>) {
            return static_cast<K>(*item);
        } else {
            std::abort();  // specialize SplayTreeKey<T,K> or override KeyOf
        }
    }
    static int Compare(const K& key, const T* item) {
        if constexpr (std::is_convertible_v<const T&, K>) {
            K other = static_cast<K>(*item);
            return key < other ? -1 : (other < key ? 1 : 0);
        } else {
            std::abort();  // specialize SplayTreeKey<T,K> or override Compare
        }
    }
};

template <class T>
struct SplayTreeNode {
    SplayTreeNode* left;
    SplayTreeNode* right;
    T* item;
};

template <class T, class K>
class SplayTree {
   public:
    explicit SplayTree(int ownsItems) : owns_items_(ownsItems) {}
    virtual ~SplayTree() {
        if (root_ != nullptr) Clear();
    }

    // Adds the item; no duplicate check.
    virtual void Insert(T* item);
    // Takes out an item with the key and returns it (not deleted), or null.
    virtual T* Remove(K key);
    virtual T* Find(K key);
    // The item just after (or before) the key, never one with the key itself.
    virtual T* Successor(K key);
    virtual T* Predecessor(K key);
    virtual T* Minimum();
    virtual T* Maximum();
    // Frees every node, deleting the items when owning.
    virtual void Clear();
    virtual void DeleteItem(T* item) { delete item; }
    virtual K KeyOf(T* item) { return SplayTreeKey<T, K>::KeyOf(item); }
    // Sign of the key against the item's key.
    virtual int Compare(K key, T* item) { return SplayTreeKey<T, K>::Compare(key, item); }

    // Appends every item in ascending key order at the tail of the list.
    void ToList(List<T>* list);
    int Count() const { return count_; }
    int OwnsItems() const { return owns_items_; }

    SplayTree(const SplayTree&) = delete;
    SplayTree& operator=(const SplayTree&) = delete;

   private:
    using Node = SplayTreeNode<T>;
    // Walks shorter than this recurse; longer ones use an explicit stack.
    static constexpr int kRecursionLimit = 100;

    void Splay(const K& key);
    void ToListRecursive(Node* node, List<T>* list);

    int owns_items_;
    int count_ = 0;
    Node* root_ = nullptr;
};

template <class T, class K>
void SplayTree<T, K>::Splay(const K& key) {
    if (root_ == nullptr) return;
    Node header{nullptr, nullptr, nullptr};
    Node* left_max = &header;   // right spine of the tree of smaller items
    Node* right_min = &header;  // left spine of the tree of greater items
    Node* t = root_;
    for (;;) {
        int c = Compare(key, t->item);
        if (c < 0) {
            if (t->left == nullptr) break;
            if (Compare(key, t->left->item) < 0) {
                Node* y = t->left;  // rotate right
                t->left = y->right;
                y->right = t;
                t = y;
                if (t->left == nullptr) break;
            }
            right_min->left = t;
            right_min = t;
            t = t->left;
        } else if (c > 0) {
            if (t->right == nullptr) break;
            if (Compare(key, t->right->item) > 0) {
                Node* y = t->right;  // rotate left
                t->right = y->left;
                y->left = t;
                t = y;
                if (t->right == nullptr) break;
            }
            left_max->right = t;
            left_max = t;
            t = t->right;
        } else {
            break;
        }
    }
    left_max->right = t->left;
    right_min->left = t->right;
    t->left = header.right;
    t->right = header.left;
    root_ = t;
}

template <class T, class K>
void SplayTree<T, K>::Insert(T* item) {
    Node* node = new Node{nullptr, nullptr, item};
    count_++;
    if (root_ == nullptr) {
        root_ = node;
        return;
    }
    K key = KeyOf(item);
    Splay(key);
    if (Compare(key, root_->item) < 0) {
        node->left = root_->left;
        node->right = root_;
        root_->left = nullptr;
    } else {
        node->right = root_->right;
        node->left = root_;
        root_->right = nullptr;
    }
    root_ = node;
}

template <class T, class K>
T* SplayTree<T, K>::Find(K key) {
    if (root_ == nullptr) return nullptr;
    Splay(key);
    return Compare(key, root_->item) == 0 ? root_->item : nullptr;
}

// After the splay the root is next to the key; the descent then skips items equal to the
// key, which may sit on either side of the root when keys repeat.
template <class T, class K>
T* SplayTree<T, K>::Successor(K key) {
    if (root_ == nullptr) return nullptr;
    Splay(key);
    T* found = nullptr;
    for (Node* node = root_; node != nullptr;) {
        if (Compare(key, node->item) < 0) {
            found = node->item;
            node = node->left;
        } else {
            node = node->right;
        }
    }
    return found;
}

template <class T, class K>
T* SplayTree<T, K>::Predecessor(K key) {
    if (root_ == nullptr) return nullptr;
    Splay(key);
    T* found = nullptr;
    for (Node* node = root_; node != nullptr;) {
        if (Compare(key, node->item) > 0) {
            found = node->item;
            node = node->right;
        } else {
            node = node->left;
        }
    }
    return found;
}

template <class T, class K>
T* SplayTree<T, K>::Minimum() {
    Node* node = root_;
    if (node == nullptr) return nullptr;
    while (node->left != nullptr) node = node->left;
    return node->item;
}

template <class T, class K>
T* SplayTree<T, K>::Maximum() {
    Node* node = root_;
    if (node == nullptr) return nullptr;
    while (node->right != nullptr) node = node->right;
    return node->item;
}

template <class T, class K>
T* SplayTree<T, K>::Remove(K key) {
    if (root_ == nullptr) return nullptr;
    Splay(key);
    if (Compare(key, root_->item) != 0) return nullptr;
    count_--;
    Node* node = root_;
    T* item = node->item;
    if (node->left == nullptr || node->right == nullptr) {
        root_ = node->left != nullptr ? node->left : node->right;
        delete node;
        return item;
    }
    // Two children: the in-order successor takes the root's place.
    Node* right = node->right;
    if (right->left == nullptr) {
        node->item = right->item;
        node->right = right->right;
        delete right;
        return item;
    }
    Node* parent = right;
    Node* successor = right->left;
    while (successor->left != nullptr) {
        parent = successor;
        successor = successor->left;
    }
    parent->left = successor->right;
    successor->left = node->left;
    successor->right = node->right;
    root_ = successor;
    delete node;
    return item;
}

template <class T, class K>
void SplayTree<T, K>::ToListRecursive(Node* node, List<T>* list) {
    if (node == nullptr) return;
    ToListRecursive(node->left, list);
    list->Insert(node->item, ListPosition::kTail);
    ToListRecursive(node->right, list);
}

template <class T, class K>
void SplayTree<T, K>::ToList(List<T>* list) {
    if (count_ < kRecursionLimit) {
        ToListRecursive(root_, list);
        return;
    }
    Stack<Node> path(0);
    Node* node = root_;
    while (node != nullptr || path.Count() > 0) {
        while (node != nullptr) {
            path.Push(node);
            node = node->left;
        }
        node = path.Pop();
        list->Insert(node->item, ListPosition::kTail);
        node = node->right;
    }
}

// Each left child is rotated up until the node in hand has none; that node is freed and the walk
// goes on at its right child. No recursion and no memory taken (a destructor calls this),
// whatever the tree's shape; the items go in ascending key order.
template <class T, class K>
void SplayTree<T, K>::Clear() {
    Node* node = root_;
    root_ = nullptr;
    count_ = 0;
    while (node != nullptr) {
        Node* left = node->left;
        if (left != nullptr) {
            node->left = left->right;
            left->right = node;
            node = left;
            continue;
        }
        Node* right = node->right;
        if (owns_items_) DeleteItem(node->item);
        delete node;
        node = right;
    }
}
