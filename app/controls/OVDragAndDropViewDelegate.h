#pragma once

#include "app/media/OVMediaItem.h"

#include <memory>
#include <vector>

// Given the media items of a drop: one per dropped file and per playable file inside dropped folders, in dropped
// order (files opened from outside the library: `OVFinderMediaItem`s). Called on the main thread, once the folders
// have been walked; an empty list when nothing playable was found.
class OVDragAndDropViewDelegate {
public:
    virtual ~OVDragAndDropViewDelegate() = default;

    virtual void didReceiveDroppedItems(const std::vector<std::shared_ptr<OVMediaItem>>& items) = 0;
};
