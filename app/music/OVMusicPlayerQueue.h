#pragma once

#include "platform/foundation/Url.h"

#include <memory>
#include <optional>
#include <vector>

class OVMusicPlayQueueDelegate;

// The music player's queue as the director sees it: the items in play order and the current one, read back from
// the user defaults at start and written at the end. A stand-in until the music queue itself joins; it keeps only
// what the director restores, saves and re-selects. Main thread only.
class OVMusicPlayerQueue {
public:
    // The stand-in's own record of the queue: the items' addresses and the current item's index.
    static constexpr const char* kQueueItemsKey = "OVMusicPlayerQueueItems";
    static constexpr const char* kQueueCurrentIndexKey = "OVMusicPlayerQueueCurrentIndex";

    static const std::shared_ptr<OVMusicPlayerQueue>& sharedQueue();

    // Reads the saved queue back; false when none was saved or it does not read (the queue is then left empty).
    bool restoreQueue();
    // Writes the queue over the saved one.
    void saveQueue() const;
    // Makes the first queued item current, or clears the current item when the queue is empty.
    void resetCurrentItem();

    const std::vector<fnd::Url>& items() const { return items_; }
    void setItems(std::vector<fnd::Url> items, std::optional<size_t> current = std::nullopt);
    std::optional<size_t> currentIndex() const { return currentIndex_; }
    // The item at the current index, if any.
    std::optional<fnd::Url> currentPlayingItem() const;
    // Whether there is an item after, or before, the current one.
    bool canPlayNext() const;
    bool canPlayPrevious() const;
    // Moves the current index one item on, or back; false (nothing moves) when there is no such item.
    bool playNextItem();
    bool playPreviousItem();
    std::shared_ptr<OVMusicPlayQueueDelegate> delegate() const { return delegate_.lock(); }
    // Held weakly.
    void setDelegate(const std::shared_ptr<OVMusicPlayQueueDelegate>& player) { delegate_ = player; }

private:
    std::vector<fnd::Url> items_;
    std::optional<size_t> currentIndex_;
    std::weak_ptr<OVMusicPlayQueueDelegate> delegate_;
};
