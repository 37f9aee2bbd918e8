// Doubly linked list with MFC-style positions: a CA_POSITION is an opaque handle to one node, null past the
// ends. Not synchronised: guard it with the owner's lock.
#pragma once

#include <cstddef>

using CA_POSITION = void*;

template <typename T>
class CCA_ListTemplate {
public:
    CCA_ListTemplate() = default;
    CCA_ListTemplate(const CCA_ListTemplate& other) { AppendAll(other); }
    CCA_ListTemplate& operator=(const CCA_ListTemplate& other) {
        if (this != &other) {
            RemoveAll();
            AppendAll(other);
        }
        return *this;
    }
    ~CCA_ListTemplate() { RemoveAll(); }

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    // Head/tail access; the list must not be empty.
    T& GetHead() { return head_->value; }
    T& GetTail() { return tail_->value; }
    const T& GetHead() const { return head_->value; }
    const T& GetTail() const { return tail_->value; }

    // Adds a copy at one end; returns its position.
    CA_POSITION AddHead(const T& value) { return InsertBefore(head_, value); }
    CA_POSITION AddTail(const T& value) { return InsertAfter(tail_, value); }
    // Removes one end and returns its value; the list must not be empty.
    T RemoveHead() {
        T v = head_->value;
        Unlink(head_);
        return v;
    }
    T RemoveTail() {
        T v = tail_->value;
        Unlink(tail_);
        return v;
    }
    void RemoveAll() {
        while (head_) Unlink(head_);
    }

    // Positions of the ends; null when empty.
    CA_POSITION GetHeadPosition() const { return head_; }
    CA_POSITION GetTailPosition() const { return tail_; }
    // Returns the value at pos and moves pos to the next (or previous) node, null past the end.
    T& GetNext(CA_POSITION& pos) const {
        Node* n = AsNode(pos);
        pos = n->next;
        return n->value;
    }
    T& GetPrev(CA_POSITION& pos) const {
        Node* n = AsNode(pos);
        pos = n->prev;
        return n->value;
    }
    T& GetAt(CA_POSITION pos) const { return AsNode(pos)->value; }
    void SetAt(CA_POSITION pos, const T& value) { AsNode(pos)->value = value; }

    // Inserts a copy before/after pos (a null pos inserts at the head/tail); returns the new position.
    CA_POSITION InsertBefore(CA_POSITION pos, const T& value) {
        Node* at = AsNode(pos);
        Node* n = new Node{value, at ? at->prev : nullptr, at};
        if (!at) {
            n->next = head_;
            if (head_) head_->prev = n;
        }
        Link(n);
        return n;
    }
    CA_POSITION InsertAfter(CA_POSITION pos, const T& value) {
        Node* at = AsNode(pos);
        Node* n = new Node{value, at, at ? at->next : nullptr};
        if (!at) {
            n->prev = tail_;
            if (tail_) tail_->next = n;
        }
        Link(n);
        return n;
    }
    // Removes the node at pos (which must belong to this list).
    void RemoveAt(CA_POSITION pos) { Unlink(AsNode(pos)); }
    // Position of the first node equal to value after startAfter (null = from the head); null when absent.
    CA_POSITION Find(const T& value, CA_POSITION startAfter = nullptr) const {
        for (Node* n = startAfter ? AsNode(startAfter)->next : head_; n; n = n->next)
            if (n->value == value) return n;
        return nullptr;
    }
    // Position of the index-th node; null when out of range.
    CA_POSITION FindIndex(int index) const {
        if (index < 0) return nullptr;
        Node* n = head_;
        while (n && index-- > 0) n = n->next;
        return n;
    }

private:
    struct Node {
        T value;
        Node* prev;
        Node* next;
    };
    static Node* AsNode(CA_POSITION pos) { return static_cast<Node*>(pos); }
    // Wires n (whose prev/next are set) into its neighbours.
    void Link(Node* n) {
        if (n->prev)
            n->prev->next = n;
        else
            head_ = n;
        if (n->next)
            n->next->prev = n;
        else
            tail_ = n;
        ++count_;
    }
    void Unlink(Node* n) {
        if (n->prev)
            n->prev->next = n->next;
        else
            head_ = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            tail_ = n->prev;
        --count_;
        delete n;
    }
    void AppendAll(const CCA_ListTemplate& other) {
        for (Node* n = other.head_; n; n = n->next) AddTail(n->value);
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int count_ = 0;
};
