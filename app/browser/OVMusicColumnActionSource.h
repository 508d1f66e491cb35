#pragma once

#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/media/OVDataStoreItemCollection.h"
#include "platform/foundation/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a library column asks of its source's view model: the shown collection's sort order, the user's playlists
// (for the add-to-playlist menus) and the total play time of the listed songs. The fourth and fifth places of the
// original protocol are never asked by any column and are left out. Main thread only.
class OVMusicColumnActionSource {
public:
    using Playlists = std::vector<std::shared_ptr<OVDataStoreItemCollection>>;
    using PlaylistsCompletion = std::function<void(std::optional<Playlists>, std::optional<fnd::Error>)>;

    virtual ~OVMusicColumnActionSource() = default;

    // 0 by name, 1 newest first, 2 the collection's own order.
    virtual int64_t sortType() = 0;
    // The completion runs on the main queue.
    virtual void fetchPlaylists(PlaylistsCompletion completion) = 0;
    virtual void setSortType(int64_t sortType) = 0;
    // The items' play time as "%d min %d sec" / "%d hr %d min %d sec"; the completion runs on the main queue.
    virtual void totalDuration(const OVLibraryItems& items, std::function<void(std::string)> completion) = 0;
};
