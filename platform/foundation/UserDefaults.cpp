#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fnd {

namespace {

constexpr const char* kLogComponent = "UserDefaults";

// What the file looked like when it was last read or written; any difference means another process saved it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return {};
        }
        return {true, info.st_dev, info.st_ino, info.st_size,
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
};

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::string localTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    const size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return std::string(text, length);
}

std::mutex& standardDomainMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& explicitStandardDomain() {
    static std::string domain;
    return domain;
}

// Other processes hold the lock only for one read-merge-write, so a longer wait means a stuck holder; the save is
// then put off rather than made to wait for ever.
constexpr auto kLockTimeout = std::chrono::seconds(2);

// The advisory lock of a domain, on a file beside it: the defaults file itself is replaced by every save, so a lock
// on it would not be seen by the next process.
class DomainLock {
public:
    explicit DomainLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error_ = errno;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                error_ = ETIMEDOUT;
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        locked_ = true;
    }
    ~DomainLock() {
        if (fd_ >= 0) {
            ::close(fd_); // also releases the lock
        }
    }
    DomainLock(const DomainLock&) = delete;
    DomainLock& operator=(const DomainLock&) = delete;

    bool locked() const { return locked_; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool locked_ = false;
};

// The file the domain is read from and saved to. A link the user made from the defaults file to a regular file of
// their own inside their home (dotfile managers keep settings so) is followed; any other link stays refused by the
// reader, so the domain is then kept in memory and the link left alone.
std::string placedTarget(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string target(resolved);
    std::free(resolved);
    struct stat info {};
    std::string home;
    if (char* realHome = ::realpath(Paths::home().c_str(), nullptr)) {
        home = realHome;
        std::free(realHome);
    }
    if (::stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || home.empty() ||
        target.compare(0, home.size() + 1, home + "/") != 0) {
        return path;
    }
    return target;
}

// A save writes a temporary file beside the target and renames it over; one killed in between leaves the temporary
// behind. Saves of a domain hold its lock, so while we hold it any such file is a leftover.
void removeLeftoverTemporaries(const std::string& target) {
    const std::string folder = Paths::deletingLastComponent(target);
    const std::string prefix = Paths::lastComponent(target) + ".";
    Expected<std::vector<std::string>> names = FileSystem::list(folder);
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string full = folder + "/" + name;
        struct stat info {};
        if (::lstat(full.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
            ::unlink(full.c_str());
        }
    }
}

} // namespace

struct UserDefaults::State : std::enable_shared_from_this<State> {
    State(std::string domain, std::string path) : domain(std::move(domain)), path(std::move(path)) {}

    const std::string domain;
    const std::string path;

    std::mutex mutex;
    Dictionary registered;
    // The file's contents with this process's changes over them.
    Dictionary stored;
    // Changes not yet saved: a value, or nullopt for a removal. They survive a reload of the file.
    std::map<std::string, std::optional<Value>, std::less<>> pending;
    FileStamp stamp;
    bool loaded = false;
    // The file could not be read: it is left alone and the domain lives in memory until the process ends.
    bool readOnly = false;
    bool saveScheduled = false;

    // Takes in the file as it is now. `force` reads it even when it looks unchanged, as a save must.
    void refreshLocked(bool force = false) {
        if (path.empty() || readOnly) {
            return;
        }
        const std::string target = placedTarget(path);
        FileStamp now = FileStamp::of(target);
        if (loaded && now == stamp && !force) {
            return;
        }
        Dictionary fresh;
        if (now.exists) {
            Expected<Data> bytes = FileSystem::readPlacedFile(target, kReadLimit);
            if (!bytes && bytes.error().code() != ENOENT) {
                // Whatever is there may be the user's only copy: never replace what could not be read.
                readOnly = true;
                Log::writef(LogLevel::Error, kLogComponent,
                            "Cannot read the defaults of %s (%s); the domain is kept in memory for this session "
                            "and the file is left as it is",
                            domain.c_str(), bytes.error().localizedDescription().c_str());
                if (!loaded) {
                    loaded = true;
                    applyPendingLocked(stored);
                }
                return;
            }
            if (bytes) {
                if (Expected<Value> plist = PropertyList::decode(*bytes); plist && plist->isDictionary()) {
                    fresh = *plist->asDictionary();
                } else {
                    moveAsideLocked(plist ? "its root is not a dictionary" : plist.error().localizedDescription());
                    now = FileStamp::of(placedTarget(path));
                }
            }
        }
        loaded = true;
        applyPendingLocked(fresh);
        stored = std::move(fresh);
        stamp = now;
    }

    void applyPendingLocked(Dictionary& into) const {
        for (const auto& [key, change] : pending) {
            if (change) {
                into.insert_or_assign(key, *change);
            } else if (auto it = into.find(key); it != into.end()) {
                into.erase(it);
            }
        }
    }

    // A damaged file is kept for inspection but no longer stands in the way: the domain starts empty.
    void moveAsideLocked(const std::string& reason) {
        const std::string aside = path + ".corrupt-" + localTimestamp();
        const Status moved = FileSystem::move(path, aside);
        if (moved) {
            Log::writef(LogLevel::Error, kLogComponent,
                        "The defaults file %s is damaged (%s); moved it to %s and started the domain empty",
                        path.c_str(), reason.c_str(), aside.c_str());
        } else {
            Log::writef(LogLevel::Error, kLogComponent, "The defaults file %s is damaged (%s) and cannot be moved: %s",
                        path.c_str(), reason.c_str(), moved.error().localizedDescription().c_str());
        }
    }

    bool saveLocked() {
        if (path.empty()) {
            pending.clear();
            return true;
        }
        if (readOnly) {
            return false;
        }
        if (pending.empty()) {
            return true;
        }
        Status written = FileSystem::createDirectories(Paths::deletingLastComponent(path), 0700);
        if (!written) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot save the defaults of %s: %s", domain.c_str(),
                        written.error().localizedDescription().c_str());
            return false;
        }
        const DomainLock lock(path);
        if (!lock.locked()) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot lock the defaults of %s (%s); the save is put off",
                        domain.c_str(), std::strerror(lock.error()));
            return false;
        }
        // Take in what other processes saved, so that only this process's own changes go over their keys.
        refreshLocked(true);
        if (readOnly) {
            return false;
        }
        Expected<Data> xml = PropertyList::encode(Value(stored), PropertyList::Format::Xml);
        if (!xml) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot encode the defaults of %s: %s", domain.c_str(),
                        xml.error().localizedDescription().c_str());
            return false;
        }
        const std::string target = placedTarget(path);
        removeLeftoverTemporaries(target);
        written = FileSystem::writeAtomically(target, *xml, 0600);
        if (!written) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot save the defaults of %s: %s", domain.c_str(),
                        written.error().localizedDescription().c_str());
            return false;
        }
        pending.clear();
        // Still under the lock, so the stamp is of our own file and not of one another process saved just after.
        stamp = FileStamp::of(target);
        return true;
    }

    void setLocked(std::string_view key, std::optional<Value> value) {
        if (value) {
            stored.insert_or_assign(std::string(key), *value);
        } else if (auto it = stored.find(key); it != stored.end()) {
            stored.erase(it);
        }
        pending.insert_or_assign(std::string(key), std::move(value));
        if (!saveScheduled && !path.empty()) {
            saveScheduled = true;
            DispatchQueue::main()->after(kSaveDelay, [weak = weak_from_this()] {
                if (std::shared_ptr<State> state = weak.lock()) {
                    std::lock_guard lock(state->mutex);
                    state->saveScheduled = false;
                    state->saveLocked();
                }
            });
        }
    }

    const Value* findLocked(std::string_view key) const {
        if (auto it = stored.find(key); it != stored.end()) {
            return &it->second;
        }
        if (auto it = registered.find(key); it != registered.end()) {
            return &it->second;
        }
        return nullptr;
    }

    void save() {
        std::lock_guard lock(mutex);
        saveLocked();
    }
};

namespace {

// Every domain in use, so that objects of one domain share their state and everything is saved at exit.
struct Domains {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<UserDefaults::State>> live;
};

Domains& domains() {
    static Domains instance;
    return instance;
}

void saveAllDomains() {
    std::vector<std::shared_ptr<UserDefaults::State>> states;
    {
        std::lock_guard lock(domains().mutex);
        for (const auto& entry : domains().live) {
            if (auto state = entry.second.lock()) {
                states.push_back(std::move(state));
            }
        }
    }
    for (const auto& state : states) {
        state->save();
    }
}

std::shared_ptr<UserDefaults::State> stateFor(const std::string& domain) {
    std::string path;
    if (isPlainFileName(domain)) {
        path = Paths::config() + "/" + domain + ".plist";
    } else {
        Log::writef(LogLevel::Error, kLogComponent, "The defaults domain \"%s\" is not a file name; kept in memory",
                    domain.c_str());
    }
    const std::string key = path.empty() ? "memory:" + domain : path;
    Domains& all = domains();
    std::lock_guard lock(all.mutex);
    static const bool savesAtExit = std::atexit(saveAllDomains) == 0;
    (void)savesAtExit;
    if (auto existing = all.live[key].lock()) {
        return existing;
    }
    auto state = std::make_shared<UserDefaults::State>(domain, path);
    all.live[key] = state;
    return state;
}

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<UserDefaults>& standardInstance() {
    static std::shared_ptr<UserDefaults> instance;
    return instance;
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
    std::lock_guard lock(standardMutex());
    std::shared_ptr<UserDefaults>& instance = standardInstance();
    if (!instance) {
        instance = std::make_shared<UserDefaults>();
    }
    return instance;
}

void UserDefaults::resetStandardUserDefaults() {
    std::shared_ptr<UserDefaults> previous;
    {
        std::lock_guard lock(standardMutex());
        previous = std::move(standardInstance());
    }
    if (previous) {
        previous->synchronize();
    }
}

std::string UserDefaults::standardDomain() {
    {
        std::lock_guard lock(standardDomainMutex());
        if (!explicitStandardDomain().empty()) {
            return explicitStandardDomain();
        }
    }
    const std::shared_ptr<const Bundle> bundle = Bundle::main();
    std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    return identifier.empty() ? Paths::applicationName() : identifier;
}

void UserDefaults::setStandardDomain(std::string domain) {
    std::lock_guard lock(standardDomainMutex());
    explicitStandardDomain() = std::move(domain);
}

UserDefaults::UserDefaults(std::string_view suiteName)
    : state_(stateFor(suiteName.empty() ? standardDomain() : std::string(suiteName))) {}

UserDefaults::~UserDefaults() {
    state_->save();
}

const std::string& UserDefaults::domain() const {
    return state_->domain;
}

const std::string& UserDefaults::path() const {
    return state_->path;
}

void UserDefaults::registerDefaults(const Value& dictionary) {
    const Dictionary* entries = dictionary.asDictionary();
    if (entries == nullptr) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    for (const auto& [key, value] : *entries) {
        state_->registered.insert_or_assign(key, value);
    }
}

Value UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(state_->mutex);
    state_->refreshLocked();
    const Value* found = state_->findLocked(key);
    return found ? *found : Value();
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return object(key).boolValue();
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    return object(key).intValue();
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return object(key).doubleValue();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const Value value = object(key);
    if (value.isString() || value.isInteger() || value.isReal()) {
        return value.stringValue();
    }
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    const Value value = object(key);
    return value.isData() ? std::optional<Data>(*value.asData()) : std::nullopt;
}

bool UserDefaults::setDate(std::string_view key, Date value) {
    return setObject(key, Value(value));
}

std::optional<Date> UserDefaults::dateForKey(std::string_view key) const {
    const Value value = object(key);
    return value.isDate() ? std::optional<Date>(value.dateValue()) : std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
    const Value value = object(key);
    return value.isArray() ? std::optional<Array>(*value.asArray()) : std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    const Value value = object(key);
    return value.isDictionary() ? std::optional<Dictionary>(*value.asDictionary()) : std::nullopt;
}

bool UserDefaults::setObject(std::string_view key, const Value& value) {
    if (value.isNull()) {
        removeObject(key);
        return true;
    }
    // The save writes exactly this form, so a value that passes here cannot fail the domain's saves later.
    Dictionary probe;
    probe.emplace(std::string(key), value);
    if (Expected<Data> encoded = PropertyList::encode(Value(std::move(probe)), PropertyList::Format::Xml); !encoded) {
        Log::writef(LogLevel::Error, kLogComponent, "Refused a value with no stored form for key %s: %s",
                    Value(key).description().c_str(), encoded.error().localizedDescription().c_str());
        return false;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->setLocked(key, value);
    }
    NotificationCenter::defaultCenter().post(kDidChangeNotification, this);
    return true;
}

void UserDefaults::removeObject(std::string_view key) {
    {
        std::lock_guard lock(state_->mutex);
        state_->setLocked(key, std::nullopt);
    }
    NotificationCenter::defaultCenter().post(kDidChangeNotification, this);
}

Value UserDefaults::objectRegisteringDefault(std::string_view key, const Value& fallback) {
    {
        std::lock_guard lock(state_->mutex);
        state_->refreshLocked();
        if (const Value* found = state_->findLocked(key)) {
            return *found;
        }
    }
    if (!fallback.isNull()) {
        setObject(key, fallback);
    }
    return fallback;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(state_->mutex);
    state_->refreshLocked();
    Dictionary merged = state_->registered;
    for (const auto& [key, value] : state_->stored) {
        merged.insert_or_assign(key, value);
    }
    return merged;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(state_->mutex);
    const bool saved = state_->saveLocked();
    state_->refreshLocked();
    return saved;
}

} // namespace fnd
