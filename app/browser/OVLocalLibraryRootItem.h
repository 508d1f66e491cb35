#pragma once

#include "app/browser/OVLibraryRootItem.h"

#include <optional>

enum class OVLocalLibraryRootItemType { root = 0, userPlaylistRoot = 1 };

// A root entry of a library source that lists playlists (the local library's, and the Music library's section).
class OVLocalLibraryRootItem : public OVLibraryRootItem {
public:
    OVLocalLibraryRootItem() = default;

    const std::optional<OVLocalLibraryRootItemType>& type() const { return type_; }
    void setType(std::optional<OVLocalLibraryRootItemType> type) { type_ = type; }

private:
    std::optional<OVLocalLibraryRootItemType> type_;
};
