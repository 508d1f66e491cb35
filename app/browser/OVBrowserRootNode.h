#pragma once

#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/media/OVMusicDataStoreType.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Image;
}

// A row of the source outline: a source's section header, a fixed collection, a playlist or folder. The outline
// holds nodes as its items; a node's source type picks the section (root column) that answers for it.
class OVBrowserRootNode {
public:
    std::optional<OVMusicDataStoreType> sourceType;
    std::optional<std::string> name;
    std::shared_ptr<ui::Image> image;
    // The source's own entry behind the row (a root item, a stored collection).
    OVLibraryItem representedObject;
    std::weak_ptr<OVBrowserRootNode> parentNode;
    std::vector<std::shared_ptr<OVBrowserRootNode>> childNodes;

    // Appends the child and makes this node its parent.
    static void addChild(const std::shared_ptr<OVBrowserRootNode>& parent,
                         const std::shared_ptr<OVBrowserRootNode>& child);
};

using OVBrowserRootNodeRef = std::shared_ptr<OVBrowserRootNode>;
