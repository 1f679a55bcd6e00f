// An ordered container of items of class T found by keys of type K: a
// red-black tree with unique keys. Each instance supplies the ordering by
// overriding KeyOf and Compare. The tree owns its nodes; it owns the items
// too when built with owns_items set, and then deletes the items it still
// holds when cleared or destroyed. Remove hands the item back undeleted.
#pragma once

#include <cstdint>

template <class T, class K>
class RBTree {
   public:
    static constexpr int32_t kRed = 0;
    static constexpr int32_t kBlack = 1;

    struct Node {
        Node* left;   // smaller keys
        Node* right;  // greater keys
        int32_t colour;
        T* item;
    };

    explicit RBTree(int32_t owns_items) : owns_items_(owns_items) {}
    RBTree(const RBTree&) = delete;
    RBTree& operator=(const RBTree&) = delete;
    virtual ~RBTree() {
        if (root_ != nullptr) ClearNodes(root_);
    }

    virtual int32_t Count() const { return count_; }

    // Links the item in. Returns 1, or 0 when an item with an equal key is
    // already stored; the tree is then unchanged and the item stays the
    // caller's.
    virtual int32_t Insert(T* item) {
        bool inserted = false;
        root_ = InsertAt(root_, item, KeyOf(item), inserted);
        root_->colour = kBlack;
        if (!inserted) return 0;
        ++count_;
        return 1;
    }

    // Takes the item with this key out and returns it, or null when absent.
    virtual T* Remove(K key) {
        T* removed = nullptr;
        bool shortage = false;
        root_ = RemoveAt(root_, key, removed, shortage);
        if (root_ != nullptr) root_->colour = kBlack;
        if (removed != nullptr) --count_;
        return removed;
    }

    virtual T* Find(K key) const {
        Node* node = root_;
        while (node != nullptr) {
            int order = Compare(key, node->item);
            if (order == 0) return node->item;
            node = order < 0 ? node->left : node->right;
        }
        return nullptr;
    }

    virtual void Clear() {
        if (root_ != nullptr) ClearNodes(root_);
        root_ = nullptr;
        count_ = 0;
    }

    virtual K KeyOf(const T* item) const = 0;
    // Negative, 0 or positive as the key orders before, with or after the item.
    virtual int Compare(K key, const T* item) const = 0;

    // Calls visit(item) for every item in ascending key order.
    template <class Visitor>
    void ForEach(Visitor&& visit) const {
        Walk(root_, visit);
    }

    // The root node, for walks and for checking the tree's shape.
    const Node* Root() const { return root_; }

   private:
    static bool IsRed(const Node* node) { return node != nullptr && node->colour == kRed; }

    static Node* RotateLeft(Node* node) {
        Node* up = node->right;
        node->right = up->left;
        up->left = node;
        return up;
    }

    static Node* RotateRight(Node* node) {
        Node* up = node->left;
        node->left = up->right;
        up->right = node;
        return up;
    }

    template <class Visitor>
    static void Walk(const Node* node, Visitor& visit) {
        if (node == nullptr) return;
        Walk(node->left, visit);
        visit(node->item);
        Walk(node->right, visit);
    }

    void ClearNodes(Node* node) {
        if (node->left != nullptr) ClearNodes(node->left);
        if (node->right != nullptr) ClearNodes(node->right);
        if (owns_items_) delete node->item;
        delete node;
    }

    Node* InsertAt(Node* node, T* item, K key, bool& inserted) {
        if (node == nullptr) {
            inserted = true;
            return new Node{nullptr, nullptr, kRed, item};
        }
        int order = Compare(key, node->item);
        if (order == 0) return node;
        if (order < 0) {
            node->left = InsertAt(node->left, item, key, inserted);
        } else {
            node->right = InsertAt(node->right, item, key, inserted);
        }
        return inserted ? RepairRedPair(node) : node;
    }

    // Repairs a red child of `grand` that has a red child, by recolouring
    // when the uncle is red, else by one or two rotations.
    static Node* RepairRedPair(Node* grand) {
        if (IsRed(grand->left) && (IsRed(grand->left->left) || IsRed(grand->left->right))) {
            if (IsRed(grand->right)) return Recolour(grand);
            if (IsRed(grand->left->right)) grand->left = RotateLeft(grand->left);
            return PromoteMiddle(RotateRight(grand));
        }
        if (IsRed(grand->right) && (IsRed(grand->right->left) || IsRed(grand->right->right))) {
            if (IsRed(grand->left)) return Recolour(grand);
            if (IsRed(grand->right->left)) grand->right = RotateRight(grand->right);
            return PromoteMiddle(RotateLeft(grand));
        }
        return grand;
    }

    static Node* Recolour(Node* grand) {
        grand->colour = kRed;
        grand->left->colour = kBlack;
        grand->right->colour = kBlack;
        return grand;
    }

    static Node* PromoteMiddle(Node* middle) {
        middle->colour = kBlack;
        middle->left->colour = kRed;
        middle->right->colour = kRed;
        return middle;
    }

    Node* RemoveAt(Node* node, K key, T*& removed, bool& shortage) {
        if (node == nullptr) return nullptr;
        int order = Compare(key, node->item);
        if (order < 0) {
            node->left = RemoveAt(node->left, key, removed, shortage);
            return shortage ? FixLeftShortage(node, shortage) : node;
        }
        if (order > 0) {
            node->right = RemoveAt(node->right, key, removed, shortage);
            return shortage ? FixRightShortage(node, shortage) : node;
        }
        removed = node->item;
        if (node->left != nullptr && node->right != nullptr) {
            T* successor = nullptr;
            node->right = RemoveLeftmost(node->right, successor, shortage);
            node->item = successor;
            return shortage ? FixRightShortage(node, shortage) : node;
        }
        return Unlink(node, shortage);
    }

    Node* RemoveLeftmost(Node* node, T*& item, bool& shortage) {
        if (node->left == nullptr) {
            item = node->item;
            return Unlink(node, shortage);
        }
        node->left = RemoveLeftmost(node->left, item, shortage);
        return shortage ? FixLeftShortage(node, shortage) : node;
    }

    // Replaces a node of at most one child by that child.
    static Node* Unlink(Node* node, bool& shortage) {
        Node* child = node->left != nullptr ? node->left : node->right;
        shortage = false;
        if (node->colour == kBlack) {
            if (IsRed(child)) {
                child->colour = kBlack;
            } else {
                shortage = true;
            }
        }
        delete node;
        return child;
    }

    // The left subtree of `parent` lacks one black node.
    static Node* FixLeftShortage(Node* parent, bool& shortage) {
        Node* sibling = parent->right;
        if (IsRed(sibling)) {
            Node* top = RotateLeft(parent);
            top->colour = kBlack;
            parent->colour = kRed;
            top->left = FixLeftShortage(parent, shortage);
            return top;
        }
        if (!IsRed(sibling->left) && !IsRed(sibling->right)) {
            sibling->colour = kRed;
            shortage = parent->colour == kBlack;
            parent->colour = kBlack;
            return parent;
        }
        if (!IsRed(sibling->right)) {
            parent->right = RotateRight(sibling);
            parent->right->colour = kBlack;
            sibling->colour = kRed;
        }
        Node* top = RotateLeft(parent);
        top->colour = parent->colour;
        parent->colour = kBlack;
        top->right->colour = kBlack;
        shortage = false;
        return top;
    }

    // The right subtree of `parent` lacks one black node.
    static Node* FixRightShortage(Node* parent, bool& shortage) {
        Node* sibling = parent->left;
        if (IsRed(sibling)) {
            Node* top = RotateRight(parent);
            top->colour = kBlack;
            parent->colour = kRed;
            top->right = FixRightShortage(parent, shortage);
            return top;
        }
        if (!IsRed(sibling->left) && !IsRed(sibling->right)) {
            sibling->colour = kRed;
            shortage = parent->colour == kBlack;
            parent->colour = kBlack;
            return parent;
        }
        if (!IsRed(sibling->left)) {
            parent->left = RotateLeft(sibling);
            parent->left->colour = kBlack;
            sibling->colour = kRed;
        }
        Node* top = RotateRight(parent);
        top->colour = parent->colour;
        parent->colour = kBlack;
        top->left->colour = kBlack;
        shortage = false;
        return top;
    }

    int32_t owns_items_;
    int32_t count_ = 0;
    Node* root_ = nullptr;
};
