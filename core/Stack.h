// Stack<T>: a singly linked stack of item pointers with a cursor that can walk down from the
// top (Top, Below). Pop removes everything above the cursor (deleting those items when the
// stack owns them) and then the cursor's own node, whose item goes to the caller. This lets
// the compiler walk down to an open block record and discard every entry above it at once.
#pragma once

template <class T>
struct StackNode {
    StackNode* next;  // towards the bottom
    T* item;
};

template <class T>
class Stack {
   public:
    explicit Stack(int ownsItems) : owns_items_(ownsItems) {}
    virtual ~Stack() {
        if (top_ != nullptr) Clear();
    }

    virtual int Count() { return count_; }
    // Puts the item on top; the cursor moves to it.
    virtual void Push(T* item) {
        top_ = new StackNode<T>{top_, item};
        count_++;
        cursor_ = top_;
        past_bottom_ = false;
    }
    // Removes the nodes above the cursor (deleting their items when owning) and the cursor's
    // node, and returns its item; null when empty. The cursor ends on the new top.
    virtual T* Pop();
    // Moves the cursor to the top and returns its item, or null.
    virtual T* Top() {
        cursor_ = top_;
        past_bottom_ = false;
        return cursor_ != nullptr ? cursor_->item : nullptr;
    }
    // Moves the cursor one node down and returns its item; null once past the bottom.
    virtual T* Below() {
        if (cursor_ == nullptr) return nullptr;
        cursor_ = cursor_->next;
        if (cursor_ == nullptr) {
            past_bottom_ = true;
            return nullptr;
        }
        return cursor_->item;
    }
    // Removes every node, deleting the items when owning.
    virtual void Clear() {
        while (top_ != nullptr) {
            StackNode<T>* node = top_;
            top_ = node->next;
            if (owns_items_) delete node->item;
            delete node;
        }
        count_ = 0;
        cursor_ = nullptr;
        past_bottom_ = false;
    }

    int OwnsItems() const { return owns_items_; }

    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

   private:
    int owns_items_;
    int count_ = 0;
    StackNode<T>* top_ = nullptr;
    StackNode<T>* cursor_ = nullptr;
    bool past_bottom_ = false;  // Below went past the bottom node
};

template <class T>
T* Stack<T>::Pop() {
    if (top_ == nullptr) return nullptr;
    // Past the bottom, Pop takes everything and answers the bottom item.
    StackNode<T>* target = cursor_;
    if (target == nullptr) {
        target = top_;
        if (past_bottom_) {
            while (target->next != nullptr) target = target->next;
        }
    }
    while (top_ != target) {
        StackNode<T>* node = top_;
        top_ = node->next;
        if (owns_items_) delete node->item;
        delete node;
        count_--;
    }
    T* item = target->item;
    top_ = target->next;
    delete target;
    count_--;
    cursor_ = top_;
    past_bottom_ = false;
    return item;
}
