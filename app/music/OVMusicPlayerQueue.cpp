#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/UserDefaults.h"

const std::shared_ptr<OVMusicPlayerQueue>& OVMusicPlayerQueue::sharedQueue() {
    static const auto* shared = new std::shared_ptr<OVMusicPlayerQueue>(std::make_shared<OVMusicPlayerQueue>());
    return *shared;
}

bool OVMusicPlayerQueue::restoreQueue() {
    items_.clear();
    currentIndex_.reset();
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    const auto stored = defaults->arrayForKey(kQueueItemsKey);
    if (!stored) {
        return false;
    }
    std::vector<fnd::Url> items;
    for (const fnd::Value& entry : *stored) {
        const std::string* text = entry.asString();
        std::optional<fnd::Url> url = text ? fnd::Url::parse(*text) : std::nullopt;
        // A damaged record restores nothing rather than a queue with holes, and is left for the next save.
        if (!url) {
            return false;
        }
        items.push_back(std::move(*url));
    }
    const fnd::Value index = defaults->object(kQueueCurrentIndexKey);
    std::optional<size_t> current;
    if (index.isInteger()) {
        const int64_t value = index.intValue();
        if (value >= 0 && static_cast<size_t>(value) < items.size()) {
            current = static_cast<size_t>(value);
        }
    }
    setItems(std::move(items), current);
    return true;
}

void OVMusicPlayerQueue::saveQueue() const {
    fnd::Array stored;
    for (const fnd::Url& item : items_) {
        stored.emplace_back(item.absoluteString());
    }
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setArray(kQueueItemsKey, stored);
    if (currentIndex_) {
        defaults->setInteger(kQueueCurrentIndexKey, static_cast<int64_t>(*currentIndex_));
    } else {
        defaults->removeObject(kQueueCurrentIndexKey);
    }
}

void OVMusicPlayerQueue::resetCurrentItem() {
    currentIndex_ = items_.empty() ? std::nullopt : std::optional<size_t>(0);
}

void OVMusicPlayerQueue::setItems(std::vector<fnd::Url> items, std::optional<size_t> current) {
    items_ = std::move(items);
    currentIndex_ = current && *current < items_.size() ? current : std::nullopt;
}

std::optional<fnd::Url> OVMusicPlayerQueue::currentPlayingItem() const {
    if (!currentIndex_ || *currentIndex_ >= items_.size()) {
        return std::nullopt;
    }
    return items_[*currentIndex_];
}

bool OVMusicPlayerQueue::canPlayNext() const {
    return currentIndex_ && *currentIndex_ + 1 < items_.size();
}

bool OVMusicPlayerQueue::canPlayPrevious() const {
    return currentIndex_ && *currentIndex_ > 0 && *currentIndex_ < items_.size();
}

bool OVMusicPlayerQueue::playNextItem() {
    if (!canPlayNext()) {
        return false;
    }
    ++*currentIndex_;
    return true;
}

bool OVMusicPlayerQueue::playPreviousItem() {
    if (!canPlayPrevious()) {
        return false;
    }
    --*currentIndex_;
    return true;
}
