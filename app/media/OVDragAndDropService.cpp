/*
 * Turns the file names of a drag into media items in two stages. While the drag hovers, the path
 * list is read from the pasteboard and judged by extension and a directory check, without walking
 * anything. On a drop, the paths go to a utility queue, where folders are expanded into files and
 * each accepted file becomes an item, and the finished list is handed to the main queue. The
 * functions share no state, so calls do not depend on each other.
 */
#include "app/media/OVDragAndDropService.h"

#include "app/core/OVUtilities.h"
#include "app/media/OVFinderMediaItem.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/DraggingInfo.h"
#include "platform/ui/Pasteboard.h"

namespace {

// The empty check settles a name without an extension, such as "README", before the shared rule is
// asked.
bool isSupported(std::string_view extension) {
    return !extension.empty() && OVUtilities::isSupportedMediaFile(extension);
}

// "<folder>/<entry>" without doubling a slash the dropped path already ends in.
std::string joined(const std::string& folder, const std::string& relative) {
    // Both "/m/" and "/m" with "a.mp3" give "/m/a.mp3".
    if (!folder.empty() && folder.back() == '/') {
        return folder + relative;
    }
    return folder + "/" + relative;
}

} // namespace

std::optional<std::vector<std::string>>
OVDragAndDropService::filenamesFromPasteboard(const ui::Pasteboard& pasteboard) {
    if (!pasteboard.availableTypeFromArray({kFilenamesPboardType})) {
        return std::nullopt;
    }
    const fnd::Value value = pasteboard.propertyListForType(kFilenamesPboardType);
    const fnd::Array* list = value.asArray();
    if (!list) {
        return std::nullopt;
    }
    std::vector<std::string> paths;
    paths.reserve(list->size());
    for (const fnd::Value& entry : *list) {
        const std::string* path = entry.asString();
        // One entry that is not a string rejects the whole list instead of being skipped, so
        // callers never act on part of a drag.
        if (!path) {
            return std::nullopt;
        }
        paths.push_back(*path);
    }
    return paths;
}

bool OVDragAndDropService::mediaURLsFromPasteboard(const ui::DraggingInfo& info) {
    return mediaURLsFromPasteboard(info.draggingPasteboard());
}

bool OVDragAndDropService::mediaURLsFromPasteboard(const ui::Pasteboard& pasteboard) {
    const std::optional<std::vector<std::string>> paths = filenamesFromPasteboard(pasteboard);
    return paths && containsMediaFiles(*paths);
}

bool OVDragAndDropService::containsMediaFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // The extension is tested first, so the file system is asked only about paths whose name
        // does not already decide the answer.
        if (isSupported(fnd::Paths::extension(path)) || fnd::FileSystem::isDirectory(path)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> OVDragAndDropService::mediaFilesInFolder(const std::string& folder,
                                                                  const std::function<bool(std::string_view)>& accept) {
    fnd::FileSystem::EnumerationLimits limits;
    limits.skipsHiddenEntries = true;
    fnd::Expected<fnd::FileSystem::Enumeration> walk = fnd::FileSystem::enumerate(folder, limits);
    std::vector<std::string> files;
    // A walk that fails gives an empty list, which the caller cannot tell from a folder without
    // matching files.
    if (!walk) {
        return files;
    }
    for (const fnd::FileSystem::Entry& entry : walk->entries) {
        // A folder named like a song is still a folder: only what the walk found as a file is a file.
        if (entry.kind == fnd::FileSystem::EntryKind::RegularFile &&
            accept(fnd::Paths::extension(entry.relativePath))) {
            files.push_back(joined(folder, entry.relativePath));
        }
    }
    return files;
}

OVDragAndDropService::Items OVDragAndDropService::collectMediaFilesNow(const std::vector<std::string>& paths) {
    Items items;
    for (const std::string& path : paths) {
        // The folder test has to come first: with the order reversed, a directory called "x.mp3"
        // would become a single item and its contents would be lost.
        if (fnd::FileSystem::isDirectory(path)) {
            for (const std::string& file : mediaFilesInFolder(path, isSupported)) {
                items.push_back(OVFinderMediaItem::make(file));
            }
        } else if (isSupported(fnd::Paths::extension(path))) {
            // Nothing need be there yet: the item reports itself unavailable.
            items.push_back(OVFinderMediaItem::make(path));
        }
    }
    return items;
}

void OVDragAndDropService::collectMediaFiles(std::vector<std::string> paths, std::function<void(Items)> completion) {
    // The call returns before the work runs, so the closure owns the paths and the completion;
    // both closures are mutable so that the values can be moved onward instead of copied.
    fnd::DispatchQueue::global(fnd::QoS::Utility)
        ->async([paths = std::move(paths), completion = std::move(completion)]() mutable {
            Items items = collectMediaFilesNow(paths);
            fnd::DispatchQueue::main()->async([items = std::move(items), completion = std::move(completion)]() mutable {
                completion(std::move(items));
            });
        });
}
