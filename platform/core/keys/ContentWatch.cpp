// A view's watch over the objects of one container content.
#include "platform/core/keys/ContentWatch.h"

#include <algorithm>
#include <utility>

#include "platform/core/keys/UserKeysContext.h"

TCContentWatch::TCContentWatch(std::function<void()> objectsGoing) : objectsGoing_(std::move(objectsGoing)) {}

// Detaching here takes this watch out of the content's list, so the content never calls back into
// a freed watch.
TCContentWatch::~TCContentWatch() { attach(nullptr); }

void TCContentWatch::attach(TCBaseUserKeysContext* content) {
    // Attaching to the content already watched changes nothing, so a watch is never listed twice
    // in one content.
    if (content == content_) return;
    if (content_) {
        auto& list = content_->watches_;
        // Every entry for this watch leaves the old content's list before the new content lists
        // it.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    content_ = content;
    if (content_) content_->watches_.push_back(this);
}
