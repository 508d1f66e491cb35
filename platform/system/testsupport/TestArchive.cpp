/*
 * Collects a list of entries through chained calls and turns it into an archive only in write(),
 * so nothing touches the disk before that. Each adding method fills the same record, and write()
 * decides from its type, hardlink flag and pattern size which header fields and body it gets.
 * libarchive needs a fixed order: format and filter before opening, then each header before its
 * data, and closing last. write() leaves the list unchanged, so one object can write several
 * archives.
 */
#include "platform/system/testsupport/TestArchive.h"

#include "platform/foundation/Error.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace sys::test {
namespace {

fnd::Error writerError(archive* writer) {
    // libarchive returns null when it has recorded no message, hence the fallback text.
    const char* why = archive_error_string(writer);
    return fnd::Error::make("TestArchive", archive_errno(writer), why != nullptr ? why : "archive writer failed");
}

} // namespace

TestArchive::TestArchive(Format format) : format_(format) {}

TestArchive& TestArchive::file(const std::string& path, const std::string& contents, mode_t permissions) {
    entries_.push_back({path, S_IFREG, permissions, contents, 0, {}, false});
    return *this;
}

TestArchive& TestArchive::largeFile(const std::string& path, uint64_t size, mode_t permissions) {
    // With a size of 0 the record equals that of file() with empty contents, because a pattern
    // size of 0 means "use the contents".
    entries_.push_back({path, S_IFREG, permissions, {}, size, {}, false});
    return *this;
}

TestArchive& TestArchive::folder(const std::string& path, mode_t permissions) {
    entries_.push_back({path, S_IFDIR, permissions, {}, 0, {}, false});
    return *this;
}

TestArchive& TestArchive::symlink(const std::string& path, const std::string& target) {
    entries_.push_back({path, S_IFLNK, 0777, {}, 0, target, false});
    return *this;
}

TestArchive& TestArchive::hardlink(const std::string& path, const std::string& target) {
    // The type stays that of a regular file; the last field is what makes write() treat it as a
    // link.
    entries_.push_back({path, S_IFREG, 0644, {}, 0, target, true});
    return *this;
}

TestArchive& TestArchive::special(const std::string& path, mode_t type) {
    entries_.push_back({path, type, 0644, {}, 0, {}, false});
    return *this;
}

fnd::Status TestArchive::write(const std::string& archivePath) const {
    // The deleter frees the writer on every early return, so error paths need no cleanup of their
    // own.
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive* out = writer.get();
    int status = ARCHIVE_OK;
    switch (format_) {
    case Format::Tar:
        status = archive_write_set_format_pax_restricted(out);
        break;
    case Format::TarGzip:
        status = archive_write_set_format_pax_restricted(out);
        if (status == ARCHIVE_OK) {
            status = archive_write_add_filter_gzip(out);
        }
        break;
    case Format::TarXz:
        status = archive_write_set_format_pax_restricted(out);
        if (status == ARCHIVE_OK) {
            status = archive_write_add_filter_xz(out);
        }
        break;
    case Format::TarZstd:
        status = archive_write_set_format_pax_restricted(out);
        if (status == ARCHIVE_OK) {
            status = archive_write_add_filter_zstd(out);
        }
        break;
    case Format::Zip:
        status = archive_write_set_format_zip(out);
        break;
    }
    if (status != ARCHIVE_OK || archive_write_open_filename(out, archivePath.c_str()) != ARCHIVE_OK) {
        return writerError(out);
    }
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    for (const Entry& e : entries_) {
        // One entry object serves the whole loop; without clearing, a link target, size or device
        // number would carry over to the next entry.
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), e.path.c_str());
        archive_entry_set_filetype(entry.get(), e.type);
        archive_entry_set_perm(entry.get(), e.permissions);
        // A constant time keeps the entries' timestamps the same from run to run.
        archive_entry_set_mtime(entry.get(), 1700000000, 0);
        const uint64_t size = e.patternSize > 0 ? e.patternSize : e.contents.size();
        if (e.hardlink) {
            archive_entry_set_hardlink(entry.get(), e.linkTarget.c_str());
            // A hard link carries no body here, so its header must announce zero bytes.
            archive_entry_set_size(entry.get(), 0);
        } else if (e.type == S_IFLNK) {
            archive_entry_set_symlink(entry.get(), e.linkTarget.c_str());
        } else if (e.type == S_IFREG) {
            archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        } else if (e.type == S_IFCHR || e.type == S_IFBLK) {
            archive_entry_set_rdevmajor(entry.get(), 1);
            archive_entry_set_rdevminor(entry.get(), 3);
        }
        // libarchive's codes grow more negative with severity, so a warning still lets the entry
        // through and only worse results stop the write.
        if (archive_write_header(out, entry.get()) < ARCHIVE_WARN) {
            return writerError(out);
        }
        if (e.type != S_IFREG || e.hardlink) {
            continue;
        }
        if (e.patternSize == 0) {
            if (!e.contents.empty() &&
                archive_write_data(out, e.contents.data(), e.contents.size()) != static_cast<la_ssize_t>(size)) {
                return writerError(out);
            }
            continue;
        }
        std::string block(64 * 1024, '\0');
        // The pattern restarts with each block: 65536 leaves a remainder of 16 by 26, so a full
        // block ends in 'p' and the next begins with 'a'.
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>('a' + i % 26);
        }
        for (uint64_t left = size; left > 0;) {
            // A size of 150000 goes out as 65536, 65536 and 18928 bytes.
            const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            if (archive_write_data(out, block.data(), piece) != static_cast<la_ssize_t>(piece)) {
                return writerError(out);
            }
            left -= piece;
        }
    }
    // Closing writes out what is still buffered; done explicitly, because a failure inside the
    // deleter would go unnoticed.
    if (archive_write_close(out) != ARCHIVE_OK) {
        return writerError(out);
    }
    return {};
}

} // namespace sys::test
