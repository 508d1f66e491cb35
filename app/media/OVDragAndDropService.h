#pragma once

#include "app/media/OVMediaItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class DraggingInfo;
class Pasteboard;
} // namespace ui

// What files dragged from the desktop bring: whether a drag carries anything playable (asked while it hovers) and
// the media items of a drop, folders walked. One extension rule for every path (`OVUtilities::isSupportedMediaFile`,
// case-insensitive). A dropped path that is a folder is walked whatever its name; any other dropped path with a
// supported extension becomes an item even when nothing is there yet (the item reports itself unavailable). Inside a
// walked folder only regular files count, hidden entries are skipped, folder symlinks are not followed and a walk
// stops at the file system's caps (depth 32, 200,000 entries).
class OVDragAndDropService {
public:
    static constexpr const char* kFilenamesPboardType = "NSFilenamesPboardType";

    using Items = std::vector<std::shared_ptr<OVMediaItem>>;

    // The absolute paths the pasteboard carries under "NSFilenamesPboardType"; none when it does not offer that type
    // or its value is not a list of strings.
    static std::optional<std::vector<std::string>> filenamesFromPasteboard(const ui::Pasteboard& pasteboard);
    // Whether the drag carries at least one droppable path.
    static bool mediaURLsFromPasteboard(const ui::DraggingInfo& info);
    static bool mediaURLsFromPasteboard(const ui::Pasteboard& pasteboard);
    // At least one path is a folder or has a supported extension; nothing else is looked at.
    static bool containsMediaFiles(const std::vector<std::string>& paths);

    // The items of a drop, in dropped order and, inside a folder, in the walk's order (a folder's entries by name,
    // each subfolder's contents right after it). The walk runs on a utility queue; `completion` runs once on the
    // main queue. Callers answer the drop at once and take the items when they come.
    static void collectMediaFiles(std::vector<std::string> paths, std::function<void(Items)> completion);
    // The same, on the caller's thread; blocks on the file system (never on the main thread for user folders).
    static Items collectMediaFilesNow(const std::vector<std::string>& paths);

    // The regular files below a folder whose extension `accept` takes, as absolute paths ("<folder>/<relative>"),
    // in the walk's order. Shared with the file picker.
    static std::vector<std::string> mediaFilesInFolder(const std::string& folder,
                                                       const std::function<bool(std::string_view)>& accept);
};
