/*
 * Turns chosen URLs into media items in steps: the current format setting becomes a predicate, the
 * paths are expanded with it into one flat list of files, and each file becomes an item.
 * `collectMediaItems` does the expanding and making on a utility queue and posts the result to the
 * main queue; the status form wraps it. `collectFiles` and `acceptsExtension` apply the same rule
 * on the calling thread. Queued work holds its own paths and rule, not the model, so the model may
 * change or go away meanwhile.
 */
#include "app/media/OVFinderPickerModel.h"

#include "app/core/OVUtilities.h"
#include "app/media/OVDragAndDropService.h"
#include "app/media/OVFinderMediaItem.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"

namespace {

// The rule a walk takes with it to another queue: the model's own list, or the program's types.
std::function<bool(std::string_view)> acceptRule(const std::optional<std::vector<std::string>>& formats,
                                                 const std::set<std::string>& comparable) {
    // An absent list and an empty one differ: the first falls back to the program's types, the
    // second accepts nothing.
    if (!formats) {
        return [](std::string_view extension) { return OVUtilities::isSupportedMediaFile(extension); };
    }
    // The set is copied into the rule, so a later change of formats does not reach a walk already
    // queued.
    return [comparable](std::string_view extension) {
        return !extension.empty() && comparable.contains(OVUtilities::comparableExtension(extension));
    };
}

// The accepted files of the choice, in order: folders walked, nothing that is not there.
std::vector<std::string> chosenFiles(const std::vector<std::string>& paths,
                                     const std::function<bool(std::string_view)>& accept) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        // Tested before the extension, so a folder named like "folder.wav" is walked and not taken
        // for a file.
        if (fnd::FileSystem::isDirectory(path)) {
            std::vector<std::string> found = OVDragAndDropService::mediaFilesInFolder(path, accept);
            files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        } else if (fnd::FileSystem::exists(path) && accept(fnd::Paths::extension(path))) {
            // Duplicates are kept: a path chosen twice is listed twice.
            files.push_back(path);
        }
    }
    return files;
}

} // namespace

void OVFinderPickerModel::setSupportedFileFormats(std::optional<std::vector<std::string>> formats) {
    supportedFileFormats_ = std::move(formats);
    // Reads the stored list because `formats` has been moved from. The two fields must change
    // together: `acceptRule` chooses by the first and matches against the second.
    comparableFormats_ =
        supportedFileFormats_ ? OVUtilities::comparableMediaTypes(*supportedFileFormats_) : std::set<std::string>{};
}

bool OVFinderPickerModel::acceptsExtension(std::string_view extension) const {
    return acceptRule(supportedFileFormats_, comparableFormats_)(extension);
}

void OVFinderPickerModel::collectFiles(const fnd::Url& folder, std::vector<fnd::Url>& list) const {
    for (const std::string& file : OVDragAndDropService::mediaFilesInFolder(
             folder.path(), acceptRule(supportedFileFormats_, comparableFormats_))) {
        list.push_back(fnd::Url::fileURLWithPath(file));
    }
}

void OVFinderPickerModel::collectMediaItems(const std::vector<fnd::Url>& urls,
                                            std::function<void(Items)> completion) const {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const fnd::Url& url : urls) {
        if (url.isFileURL()) {
            paths.push_back(url.path());
        }
    }
    // Chosen folders may hold whole libraries: walked away from the main thread, answered on it.
    fnd::DispatchQueue::global(fnd::QoS::Utility)
        ->async([paths = std::move(paths), accept = acceptRule(supportedFileFormats_, comparableFormats_),
                 completion = std::move(completion)]() mutable {
            Items items;
            for (const std::string& file : chosenFiles(paths, accept)) {
                items.push_back(OVFinderMediaItem::make(file));
            }
            // Posted even when no file was accepted, so the caller still gets its answer, an empty
            // list.
            fnd::DispatchQueue::main()->async([items = std::move(items), completion = std::move(completion)]() mutable {
                completion(std::move(items));
            });
        });
}

void OVFinderPickerModel::collectMediaItemsWithStatus(
    const std::vector<fnd::Url>& urls, std::function<void(bool, Items, std::optional<fnd::Error>)> completion) const {
    collectMediaItems(
        urls, [completion = std::move(completion)](Items items) { completion(true, std::move(items), std::nullopt); });
}
