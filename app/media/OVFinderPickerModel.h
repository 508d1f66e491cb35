#pragma once

#include "app/media/OVMediaItem.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Url.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Turns the files and folders chosen in the file picker (or handed to the program) into media items: chosen folders
// are walked, only existing regular files of an accepted extension are kept, each becomes an `OVFinderMediaItem`.
// Extensions match without regard to case ("afic" in a list stands for "aifc"); without a list of its own the model
// takes the program's supported types. Folders are walked on a utility queue; completions run on the main queue.
// Main thread only.
class OVFinderPickerModel {
public:
    using Items = std::vector<std::shared_ptr<OVMediaItem>>;

    const std::optional<std::vector<std::string>>& supportedFileFormats() const { return supportedFileFormats_; }
    void setSupportedFileFormats(std::optional<std::vector<std::string>> formats);

    // Items made from the URLs, in the given order (a folder's files in the walk's order); an empty choice gives an
    // empty list. Nothing named by a URL: skipped.
    void collectMediaItems(const std::vector<fnd::Url>& urls, std::function<void(Items)> completion) const;
    // The same with the picker's three answers: success (always true), the items and no error.
    void collectMediaItemsWithStatus(const std::vector<fnd::Url>& urls,
                                     std::function<void(bool, Items, std::optional<fnd::Error>)> completion) const;
    // Appends the accepted regular files below the folder, in the walk's order. Blocks on the file system.
    void collectFiles(const fnd::Url& folder, std::vector<fnd::Url>& list) const;

    // Whether a file-name extension (without the dot) is accepted.
    bool acceptsExtension(std::string_view extension) const;

private:
    std::optional<std::vector<std::string>> supportedFileFormats_;
    // The list in comparable form (lower case), made when the list is set.
    std::set<std::string> comparableFormats_;
};
