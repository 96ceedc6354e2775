#pragma once
// A view's watch over the objects of one container content. Views keep
// plain pointers to the content's certificates, requests and keys (tree
// nodes, pages, the selected object); the content tells every watch before
// any of them is freed or moves to another list (an entry removed, the
// content cleared, started anew, read again or rolled back, the content
// itself destroyed), so that the view drops its pointers at once and shows
// the content again when the change is over.
#include <functional>

class TCBaseUserKeysContext;

class TCContentWatch {
public:
    explicit TCContentWatch(std::function<void()> objectsGoing);
    ~TCContentWatch();
    TCContentWatch(const TCContentWatch&) = delete;
    TCContentWatch& operator=(const TCContentWatch&) = delete;

    // Watches this content from now on (null: none).
    void attach(TCBaseUserKeysContext* content);
    // The content watched; null when none, or once it was destroyed.
    TCBaseUserKeysContext* content() const { return content_; }

private:
    friend class TCBaseUserKeysContext;
    TCBaseUserKeysContext* content_ = nullptr;
    std::function<void()> objectsGoing_;
};
