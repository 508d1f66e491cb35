/*
 * Keeps secret items in one property-list file in a private folder and reads it afresh for each
 * operation. Searching and changing both hand a small function to withItems, which takes an
 * exclusive lock, loads the list, runs the function and saves only if it succeeded and asked for a
 * write. File type, owner and permissions are checked before any content counts, and a file that
 * fails is refused and left as it is. The matching and editing of items is left to SecretItemList.
 */
#include "platform/security/FileSecretBackend.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/security/SecretItemList.h"
#include "platform/security/SecurityStatus.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace sec {

namespace {

constexpr const char* kLogComponent = "SecretStore";

// Closes the descriptor at the end of the scope, so every early return cleans up. Copying is off
// because two owners would close the same number twice, and the second close could hit a file
// opened since.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Only the user's own regular file, unreadable by anyone else, holds secrets.
std::string unsafeReason(const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file";
    }
    if (info.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    // The mask covers the group and other bits: 0600 & 077 is 0 and passes, 0640 & 077 is 040 and
    // is refused.
    if ((info.st_mode & 077) != 0) {
        return "others may read or change it";
    }
    return {};
}

// The keys must stay the same as those decodeItem reads; a change on one side only would lose
// fields or make existing files count as damaged.
fnd::Value encodeItem(const SecretItem& item) {
    fnd::Value entry = fnd::Value::dictionary();
    entry.set("service", item.service);
    entry.set("account", item.account);
    entry.set("label", item.label);
    entry.set("group", item.accessGroup);
    entry.set("accessibility", accessibilityName(item.accessibility));
    entry.set("data", fnd::Value(item.data));
    return entry;
}

// Service, account and data must be present with the right type, otherwise the result is false and
// the item stays untouched. The remaining fields do not decide the result, and an unknown
// accessibility name becomes AfterFirstUnlock.
bool decodeItem(const fnd::Value& entry, SecretItem& item) {
    const auto* service = entry["service"].asString();
    const auto* account = entry["account"].asString();
    const auto* data = entry["data"].asData();
    if (!service || !account || !data) {
        return false;
    }
    item.service = *service;
    item.account = *account;
    item.label = entry["label"].stringValue();
    item.accessGroup = entry["group"].stringValue();
    item.accessibility = accessibilityNamed(entry["accessibility"].stringValue()).value_or(Accessibility::AfterFirstUnlock);
    item.data = *data;
    return true;
}

} // namespace

FileSecretBackend::FileSecretBackend(std::string folder) : folder_(std::move(folder)) {}

int32_t FileSecretBackend::refuse(const std::string& why) {
    // exchange returns the former value, so this object logs its first refusal only. A later one,
    // even for another reason, just returns the status.
    if (!refusalLogged_.exchange(true)) {
        fnd::Log::error(kLogComponent, "The secret file " + path() + " is not used: " + why);
    }
    return kSecInvalidKeychain;
}

// Appends the stored items to the list. An absent or zero-length file is an empty store and a
// success. After a failure the list may already hold some entries, so the status has to be checked
// before it is used.
int32_t FileSecretBackend::load(std::vector<SecretItem>& items) {
    // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from hanging on
    // a FIFO without a writer, since the file type is checked only afterwards.
    Descriptor fd(::open(path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return kSecSuccess;
        }
        return refuse(errno == ELOOP ? "it is a symbolic link" : "it cannot be opened");
    }
    struct stat info {};
    // Inspecting the descriptor and not the path ties the checks to the very file that is read,
    // even if the path is replaced meanwhile.
    if (fstat(fd.get(), &info) != 0) {
        return refuse("it cannot be inspected");
    }
    if (const std::string reason = unsafeReason(info); !reason.empty()) {
        return refuse(reason);
    }
    // The size is checked before it decides how much memory is allocated.
    if (static_cast<uint64_t>(info.st_size) > kReadLimit) {
        return refuse("it is too large");
    }
    fnd::Data bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 before the expected size means that the file shrank after it was
        // inspected; it is refused like a read error.
        if (got <= 0) {
            return refuse("it cannot be read");
        }
        done += static_cast<size_t>(got);
    }
    if (bytes.empty()) {
        return kSecSuccess;
    }
    auto decoded = fnd::PropertyList::decode(bytes);
    if (!decoded || !decoded->isArray()) {
        // A damaged file is kept as it is for the user to recover; it is never overwritten.
        return refuse("it is damaged");
    }
    for (size_t i = 0; i < decoded->size(); ++i) {
        SecretItem item;
        // One bad entry refuses the whole file. Skipping it would drop it for good at the next
        // save.
        if (!decodeItem((*decoded)[i], item)) {
            return refuse("it is damaged");
        }
        items.push_back(std::move(item));
    }
    return kSecSuccess;
}

int32_t FileSecretBackend::save(const std::vector<SecretItem>& items) {
    fnd::Value list = fnd::Value::array();
    for (const SecretItem& item : items) {
        list.push_back(encodeItem(item));
    }
    auto bytes = fnd::PropertyList::encode(list, fnd::PropertyList::Format::Binary);
    if (!bytes) {
        return kSecIO;
    }
    // Mode 0600 is what the next load demands; wider permissions would make the store refuse its
    // own file.
    if (!fnd::FileSystem::writeAtomically(path(), *bytes, 0600)) {
        return kSecIO;
    }
    return kSecSuccess;
}

// The function passed in must not call back into this class's operations: the inner call would
// open the lock file again and wait forever for the lock held by the outer one.
int32_t FileSecretBackend::withItems(const std::function<int32_t(std::vector<SecretItem>&, bool& write)>& change) {
    if (!fnd::FileSystem::createDirectories(folder_, 0700)) {
        return refuse("its folder cannot be made");
    }
    // The separate lock file can be locked even before the first save has created the secret file.
    const std::string lockPath = folder_ + "/" + kLockName;
    Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        return refuse("its lock file cannot be opened");
    }
    struct stat info {};
    if (fstat(lock.get(), &info) != 0 || !unsafeReason(info).empty()) {
        return refuse("its lock file is not the user's own");
    }
    // This waits until the current holder is done, and a signal only restarts the wait. Each call
    // locks through its own open, so threads of one process exclude each other as well.
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return kSecIO;
        }
    }
    std::vector<SecretItem> items;
    // Loading happens under the lock, so that no other holder can save between this read and the
    // save below and have its change overwritten.
    int32_t status = load(items);
    if (status != kSecSuccess) {
        return status;
    }
    bool write = false;
    status = change(items, write);
    // When the change fails, its edits to the list are discarded with it and the file stays as it
    // was, even if write was set.
    if (status == kSecSuccess && write) {
        status = save(items);
    }
    return status; // the lock goes with the descriptor
}

int32_t FileSecretBackend::find(const SecretQuery& query, std::vector<SecretItem>& items) {
    return withItems([&](std::vector<SecretItem>& list, bool&) {
        // The write flag stays false, so a search leaves the file alone. Matches go to the
        // caller's items, not to the loaded list.
        SecretItemList::find(list, query, items);
        return kSecSuccess;
    });
}

int32_t FileSecretBackend::add(const SecretItem& item) {
    return withItems([&](std::vector<SecretItem>& list, bool& write) {
        // The flag may be set before the outcome is known, because withItems saves only on
        // success.
        write = true;
        return SecretItemList::add(list, item);
    });
}

int32_t FileSecretBackend::update(const SecretQuery& query, const fnd::Data& data,
                                  const std::optional<std::string>& label) {
    return withItems([&](std::vector<SecretItem>& list, bool& write) {
        write = true;
        return SecretItemList::update(list, query, data, label);
    });
}

int32_t FileSecretBackend::remove(const SecretQuery& query) {
    return withItems([&](std::vector<SecretItem>& list, bool& write) {
        // Removing the last item writes an empty array, which load accepts as a store without
        // items.
        write = true;
        return SecretItemList::remove(list, query);
    });
}

} // namespace sec
