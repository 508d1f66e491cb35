#include "app/presets/OVHeadphoneEQInstallService.h"

#include "app/core/OVDataStore.h"
#include "app/settings/OVDefaults.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <archive.h>
#include <archive_entry.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr const char* kLogComponent = "OVHeadphoneEQInstallService";
constexpr size_t kReadBlockSize = 64 * 1024;

// A property list of ours or of the user's folder, read as a dictionary; none when it is missing, too large or
// anything else.
std::optional<fnd::Value> readDictionary(const std::string& path) {
    fnd::Expected<fnd::Data> data =
        fnd::FileSystem::readPlacedFile(path, OVHeadphoneEQInstallService::kMaximumPropertyListSize);
    if (!data) {
        return std::nullopt;
    }
    fnd::Expected<fnd::Value> value = fnd::PropertyList::decode(*data);
    if (!value || !value->isDictionary()) {
        return std::nullopt;
    }
    return std::move(*value);
}

bool isWholeNumber(const fnd::Value& value) {
    return value.isInteger() || value.isReal();
}

// The entry's name as a plain relative path ("a/b.tsv", a leading "./" and a trailing "/" dropped; "" for "./"
// itself); none when it is absolute, empty, or has an empty, "." or ".." component anywhere else.
std::optional<std::string> relativeEntryName(const char* pathname) {
    if (!pathname) {
        return std::nullopt;
    }
    std::string name = pathname;
    if (name.empty() || name.front() == '/') {
        return std::nullopt;
    }
    while (name.rfind("./", 0) == 0) {
        name.erase(0, 2);
    }
    while (!name.empty() && name.back() == '/') {
        name.pop_back();
    }
    if (name.size() > PATH_MAX / 2) {
        return std::nullopt;
    }
    size_t start = 0;
    while (start <= name.size() && !name.empty()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part(name.data() + start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return std::nullopt;
        }
        start = end + 1;
    }
    return name;
}

class ArchiveReader {
public:
    ArchiveReader() : archive_(archive_read_new()) {}
    ~ArchiveReader() {
        if (archive_) {
            archive_read_free(archive_);
        }
    }
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    struct archive* get() const {
        return archive_;
    }

private:
    struct archive* archive_;
};

class DiskWriter {
public:
    DiskWriter() : archive_(archive_write_disk_new()) {}
    ~DiskWriter() {
        if (archive_) {
            archive_write_free(archive_);
        }
    }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;
    struct archive* get() const {
        return archive_;
    }

private:
    struct archive* archive_;
};

bool fail(const std::string& what, struct archive* archive = nullptr) {
    const char* detail = archive ? archive_error_string(archive) : nullptr;
    fnd::Log::error(kLogComponent, what + (detail ? std::string(": ") + detail : std::string()));
    return false;
}

// Copies every entry of the archive into the folder, which must be empty and reached through no symbolic link.
bool extractInto(const std::string& archivePath, const std::string& folder) {
    ArchiveReader reader;
    DiskWriter writer;
    if (!reader.get() || !writer.get()) {
        return fail("unable to create decode stream");
    }
    // The decompression is recognised from the data; only tar archives are accepted.
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), kReadBlockSize) != ARCHIVE_OK) {
        return fail("unable to create decode stream", reader.get());
    }
    // Names are checked and made absolute below (so the flag against absolute names cannot apply); these two guard
    // the written paths themselves. No owner, permission bits or times are taken from the archive.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    size_t entries = 0;
    int64_t total = 0;
    std::array<char, kReadBlockSize> block{};
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            return fail("process failed", reader.get());
        }
        if (++entries > OVHeadphoneEQInstallService::kMaximumEntryCount) {
            return fail("process failed: too many entries");
        }
        const std::optional<std::string> name = relativeEntryName(archive_entry_pathname(entry));
        const mode_t type = archive_entry_filetype(entry);
        if (!name || (type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) ||
            archive_entry_symlink(entry)) {
            const char* shown = archive_entry_pathname(entry);
            return fail(std::string("process failed: refused entry ") + (shown ? shown : "(unnamed)"));
        }
        if (name->empty()) {
            // "./" names the folder itself, which already exists; a file cannot be named so.
            if (type == AE_IFDIR) {
                continue;
            }
            return fail("process failed: refused entry ./");
        }
        const int64_t declared = type == AE_IFREG ? archive_entry_size(entry) : 0;
        if (declared < 0 || declared > OVHeadphoneEQInstallService::kMaximumEntrySize ||
            total + declared > OVHeadphoneEQInstallService::kMaximumTotalSize) {
            return fail("process failed: entry too large: " + *name);
        }
        const std::string target = folder + "/" + *name;
        archive_entry_set_pathname(entry, target.c_str());
        // The user's own data: private to the user whatever the archive or the umask says.
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            return fail("process failed", writer.get());
        }
        if (type == AE_IFREG) {
            int64_t written = 0;
            for (;;) {
                const la_ssize_t read = archive_read_data(reader.get(), block.data(), block.size());
                if (read < 0) {
                    return fail("process failed", reader.get());
                }
                if (read == 0) {
                    break;
                }
                written += read;
                total += read;
                if (written > OVHeadphoneEQInstallService::kMaximumEntrySize ||
                    total > OVHeadphoneEQInstallService::kMaximumTotalSize) {
                    return fail("process failed: entry too large: " + *name);
                }
                if (archive_write_data(writer.get(), block.data(), static_cast<size_t>(read)) != read) {
                    return fail("process failed", writer.get());
                }
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            return fail("process failed", writer.get());
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return fail("process failed", writer.get());
    }
    return true;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    // Removes links themselves, never what they point at.
    std::filesystem::remove_all(path, ignored);
}

// Moves the fresh folder into the destination's place; what was there goes.
bool swapIntoPlace(const std::string& fresh, const std::string& destination) {
    if (renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, destination.c_str(), RENAME_EXCHANGE) == 0) {
        removeTree(fresh);
        return true;
    }
    if (errno == ENOENT) {
        return std::rename(fresh.c_str(), destination.c_str()) == 0;
    }
    // A file system without the exchange: the old data steps aside first and comes back if the move fails.
    const std::string aside = fresh + "-previous";
    if (std::rename(destination.c_str(), aside.c_str()) != 0) {
        return false;
    }
    if (std::rename(fresh.c_str(), destination.c_str()) != 0) {
        std::rename(aside.c_str(), destination.c_str());
        return false;
    }
    removeTree(aside);
    return true;
}

} // namespace

OVHeadphoneEQInstallService::OVHeadphoneEQInstallService(std::shared_ptr<const fnd::Bundle> bundle)
    : bundle_(std::move(bundle)) {}

std::shared_ptr<const fnd::Bundle> OVHeadphoneEQInstallService::bundle() const {
    return bundle_ ? bundle_ : fnd::Bundle::main();
}

std::optional<std::string> OVHeadphoneEQInstallService::packagedFile(const fnd::Bundle& bundle,
                                                                     std::string_view fileName) {
    if (std::optional<std::string> resource = bundle.pathForResource(fileName)) {
        return resource;
    }
    // Only our own constant names come here, so plain joining cannot leave the bundle.
    const std::string generated =
        bundle.bundlePath() + "/" + OVDataStore::kGeneratedFolder + "/" + std::string(fileName);
    if (fnd::FileSystem::exists(generated)) {
        return generated;
    }
    return std::nullopt;
}

void OVHeadphoneEQInstallService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    installIfNeeded();
    if (completion) {
        completion();
    }
}

bool OVHeadphoneEQInstallService::installIfNeeded() const {
    const std::shared_ptr<const fnd::Bundle> source = bundle();
    if (!source) {
        return false;
    }
    const std::optional<std::string> versionPath = packagedFile(*source, kVersionResource);
    const std::optional<std::string> archivePath = packagedFile(*source, kArchiveResource);
    if (!versionPath || !archivePath) {
        return false;
    }
    const std::optional<fnd::Value> packaged = readDictionary(*versionPath);
    if (!packaged) {
        return false;
    }
    const fnd::Value& packagedVersion = (*packaged)[kVersionKey];
    const int64_t bundled = isWholeNumber(packagedVersion) ? packagedVersion.intValue() : 0;

    const std::string dataFolder = OVDefaults::sharedDefaults()->applicationSupportFolder();
    const std::string recordPath = dataFolder + "/" + kRecordedVersionFile;
    bool needed = true;
    if (const std::optional<fnd::Value> recorded = readDictionary(recordPath)) {
        const fnd::Value& version = (*recorded)[kVersionKey];
        needed = isWholeNumber(version) ? version.intValue() < bundled : bundled > 0;
    }
    if (!needed || !unpack(*archivePath, dataFolder + "/" + kDataFolderName)) {
        return false;
    }
    // A failed copy only means the next launch unpacks again.
    if (fnd::Expected<fnd::Data> bytes = fnd::FileSystem::read(*versionPath, kMaximumPropertyListSize)) {
        fnd::FileSystem::writeAtomically(recordPath, *bytes, 0600);
    }
    return true;
}

bool OVHeadphoneEQInstallService::unpack(const std::string& archivePath, const std::string& destination) {
    const std::filesystem::path target(destination);
    const std::string parent = target.parent_path().string();
    if (parent.empty() || !fnd::FileSystem::createDirectories(parent)) {
        return fail("Unable to create destination directory.");
    }
    std::string pattern = parent + "/." + target.filename().string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        return fail("Unable to create destination directory.");
    }
    const std::string fresh = pattern;
    // The folder's own path without links, so the guard against links on the way finds only what the archive made.
    char resolved[PATH_MAX];
    if (!realpath(fresh.c_str(), resolved) || !extractInto(archivePath, resolved)) {
        removeTree(fresh);
        return false;
    }
    // The fresh folder keeps the 0700 mkdtemp gave it: the data is the user's alone.
    if (!swapIntoPlace(fresh, destination)) {
        removeTree(fresh);
        return fail("Unable to move the data into " + destination);
    }
    return true;
}

std::vector<std::string> OVHeadphoneEQInstallService::headphoneModelNames(std::shared_ptr<const fnd::Bundle> bundle) {
    if (!bundle) {
        bundle = fnd::Bundle::main();
    }
    std::vector<std::string> names;
    const std::optional<std::string> path = bundle ? packagedFile(*bundle, kHeadphonesResource) : std::nullopt;
    if (!path) {
        return names;
    }
    fnd::Expected<fnd::Data> data = fnd::FileSystem::readPlacedFile(*path, kMaximumPropertyListSize);
    fnd::Expected<fnd::Value> list = data ? fnd::PropertyList::decode(*data) : fnd::Expected<fnd::Value>(data.error());
    const fnd::Array* entries = list ? list->asArray() : nullptr;
    if (!entries) {
        return names;
    }
    for (const fnd::Value& entry : *entries) {
        const std::string* name = entry.asString();
        if (!name) {
            return {};
        }
        names.push_back(*name);
    }
    return names;
}
