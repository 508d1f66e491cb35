#pragma once

#include "platform/foundation/Expected.h"

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sys::test {

// Builds archives at test time with libarchive's writer, hostile ones included: entries are written exactly as
// given (absolute paths, "..", links anywhere, devices, set-id bits), in the order given.
class TestArchive {
public:
    enum class Format { Tar, TarGzip, TarXz, TarZstd, Zip };

    explicit TestArchive(Format format = Format::TarGzip);

    TestArchive& file(const std::string& path, const std::string& contents, mode_t permissions = 0644);
    // A file of `size` bytes of a repeating pattern, written without holding it in memory.
    TestArchive& largeFile(const std::string& path, uint64_t size, mode_t permissions = 0644);
    TestArchive& folder(const std::string& path, mode_t permissions = 0755);
    TestArchive& symlink(const std::string& path, const std::string& target);
    TestArchive& hardlink(const std::string& path, const std::string& target);
    // A character device, block device, FIFO or socket (`type` is S_IFCHR, S_IFBLK, S_IFIFO or S_IFSOCK).
    TestArchive& special(const std::string& path, mode_t type);

    fnd::Status write(const std::string& archivePath) const;

private:
    struct Entry {
        std::string path;
        mode_t type = 0;
        mode_t permissions = 0;
        std::string contents;
        uint64_t patternSize = 0;
        std::string linkTarget;
        bool hardlink = false;
    };

    Format format_;
    std::vector<Entry> entries_;
};

} // namespace sys::test
