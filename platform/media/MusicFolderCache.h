#pragma once

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// What reading the music folder found, kept between runs so that a start lists an unchanged folder without opening
// its files: per file its path, size and modification time (the key) and the text read from its tags, and per folder
// its modification time (which adding, removing or renaming an entry changes). The file is ours but sits where other
// programs may write: reading takes only a regular file within a size limit, rows of the named folder and fields
// within bounds, and answers nothing for anything else.
class MusicFolderCache {
public:
    struct Row {
        std::string path; // absolute, inside the folder
        int64_t size = 0;
        int64_t modified = 0; // nanoseconds
        std::string title;
        std::string albumTitle;
        std::string artistName;
        uint64_t totalTime = 0; // milliseconds

        bool operator==(const Row&) const = default;
    };

    struct Folder {
        std::string path;     // absolute: the folder itself or one inside it
        int64_t modified = 0; // nanoseconds

        bool operator==(const Folder&) const = default;
    };
    struct Contents {
        std::vector<Row> rows;
        std::vector<Folder> folders;

        bool operator==(const Contents&) const = default;
    };

    static constexpr size_t kMaximumBytes = size_t{256} << 20;

    // What is kept for `folder`; nothing when the file is missing, damaged or kept for another folder.
    static Contents read(const std::string& file, const std::string& folder);
    // Replaces the file in one step, creating its folder.
    static fnd::Status write(const std::string& file, const std::string& folder, const Contents& contents);
};

} // namespace media
