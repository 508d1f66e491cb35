#include "app/music/OVMusicPlayerQueue.h"

#include "platform/foundation/UserDefaults.h"

// The director's stand-in queue: an address list and an index in the user defaults. It lives beside the real queue
// until the director, the status menu and the main window call restore, save and playNextOrStop; it never touches
// the real lists.

bool OVMusicPlayerQueue::restoreQueue() {
    standInItems_.clear();
    standInIndex_.reset();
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
    for (const fnd::Url& item : standInItems_) {
        stored.emplace_back(item.absoluteString());
    }
    const auto defaults = fnd::UserDefaults::standardUserDefaults();
    defaults->setArray(kQueueItemsKey, stored);
    if (standInIndex_) {
        defaults->setInteger(kQueueCurrentIndexKey, static_cast<int64_t>(*standInIndex_));
    } else {
        defaults->removeObject(kQueueCurrentIndexKey);
    }
}

void OVMusicPlayerQueue::resetCurrentItem() {
    standInIndex_ = standInItems_.empty() ? std::nullopt : std::optional<size_t>(0);
}

void OVMusicPlayerQueue::setItems(std::vector<fnd::Url> items, std::optional<size_t> current) {
    standInItems_ = std::move(items);
    standInIndex_ = current && *current < standInItems_.size() ? current : std::nullopt;
}

std::optional<fnd::Url> OVMusicPlayerQueue::currentPlayingURL() const {
    if (!standInIndex_ || *standInIndex_ >= standInItems_.size()) {
        return std::nullopt;
    }
    return standInItems_[*standInIndex_];
}

std::optional<bool> OVMusicPlayerQueue::standInCanStep(bool forward) const {
    if (standInItems_.empty() || currentPlayingItem_ || !orderedPreviousItems_.empty() ||
        !orderedUpNextItems_.empty() || !orderedUserUpNextItems_.empty()) {
        return std::nullopt;
    }
    if (!standInIndex_ || *standInIndex_ >= standInItems_.size()) {
        return false;
    }
    return forward ? *standInIndex_ + 1 < standInItems_.size() : *standInIndex_ > 0;
}
