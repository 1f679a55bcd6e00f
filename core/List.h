// List<T>: a doubly linked list of item pointers with a cursor (the current node).
// An owning list deletes the items it still holds when cleared or destroyed, through
// DeleteItem; Remove hands its item to the caller. Insert makes the new node current.
// A subclass that overrides DeleteItem must call Clear in its own destructor, because the
// base destructor only reaches the base DeleteItem.
#pragma once

// Where List::Insert links a node and which node List::Remove takes.
struct ListPosition {
    static constexpr int kHead = 0;
    static constexpr int kCurrent = 1;  // Insert: before the current node; Remove: the current
    static constexpr int kTail = 2;
};

template <class T>
struct ListNode {
    ListNode* previous;
    ListNode* next;
    T* item;
};

template <class T>
class List {
   public:
    explicit List(int ownsItems) : owns_items_(ownsItems) {}
    virtual ~List() {
        if (head_ != nullptr) FreeNodes(owns_items_ != 0);
    }

    virtual void Insert(T* item, int position);
    // Unlinks the node at the position and returns its item (not deleted); null when empty.
    virtual T* Remove(int position);
    virtual int Count() { return count_; }
    // Makes the node holding the item current (the cursor ends null when absent).
    virtual T* Find(T* item);
    virtual T* First() { return ItemAt(current_ = head_); }
    virtual T* Last() { return ItemAt(current_ = tail_); }
    virtual T* Current() { return ItemAt(current_); }
    virtual T* Next() {
        if (current_ != nullptr) current_ = current_->next;
        return ItemAt(current_);
    }
    virtual T* Previous() {
        if (current_ != nullptr) current_ = current_->previous;
        return ItemAt(current_);
    }
    // Frees every node, deleting the items when owning.
    virtual void Clear() { FreeNodes(owns_items_ != 0); }
    virtual void DeleteItem(T* item) { delete item; }
    // Frees every node without deleting any item.
    virtual void RemoveAll() { FreeNodes(false); }

    int OwnsItems() const { return owns_items_; }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

   private:
    static T* ItemAt(ListNode<T>* node) { return node != nullptr ? node->item : nullptr; }
    void FreeNodes(bool delete_items);

    int owns_items_;
    int count_ = 0;
    ListNode<T>* head_ = nullptr;
    ListNode<T>* current_ = nullptr;
    ListNode<T>* tail_ = nullptr;
};

template <class T>
void List<T>::Insert(T* item, int position) {
    ListNode<T>* node = new ListNode<T>{nullptr, nullptr, item};
    count_++;
    if (head_ == nullptr) {
        head_ = tail_ = current_ = node;
        return;
    }
    if (position == ListPosition::kCurrent && current_ != nullptr) {
        node->next = current_;
        node->previous = current_->previous;
        if (current_->previous != nullptr) {
            current_->previous->next = node;
        } else {
            head_ = node;
        }
        current_->previous = node;
    } else if (position == ListPosition::kTail) {
        node->previous = tail_;
        tail_->next = node;
        tail_ = node;
    } else {
        // The head, also for a list without a current node.
        node->next = head_;
        head_->previous = node;
        head_ = node;
    }
    current_ = node;
}

template <class T>
T* List<T>::Remove(int position) {
    if (head_ == nullptr) return nullptr;
    ListNode<T>* node = head_;
    if (position == ListPosition::kTail) {
        node = tail_;
    } else if (position == ListPosition::kCurrent) {
        if (current_ == nullptr) return nullptr;
        node = current_;
    }
    if (node == current_) {
        current_ = position == ListPosition::kTail ? node->previous : node->next;
    }
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else {
        head_ = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    } else {
        tail_ = node->previous;
    }
    count_--;
    T* item = node->item;
    delete node;
    return item;
}

template <class T>
T* List<T>::Find(T* item) {
    for (current_ = head_; current_ != nullptr; current_ = current_->next) {
        if (current_->item == item) return item;
    }
    return nullptr;
}

template <class T>
void List<T>::FreeNodes(bool delete_items) {
    ListNode<T>* node = head_;
    head_ = current_ = tail_ = nullptr;
    count_ = 0;
    while (node != nullptr) {
        ListNode<T>* next = node->next;
        if (delete_items) DeleteItem(node->item);
        delete node;
        node = next;
    }
}
