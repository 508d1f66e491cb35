#pragma once

#include "app/browser/OVBrowserRootNode.h"
#include "app/browser/OVLocalMusicBrowserRootItemType.h"

#include <memory>
#include <optional>

// A row of the local library's section: the header (type `source`), a fixed collection or a user playlist.
class OVLocalMusicBrowserRootNode : public OVBrowserRootNode {
public:
    std::optional<OVLocalMusicBrowserRootItemType> type;
};

using OVLocalMusicBrowserRootNodeRef = std::shared_ptr<OVLocalMusicBrowserRootNode>;
