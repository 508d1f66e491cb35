#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>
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
        if (::stat(path.c_str(), &info) != 0) {
            return {};
        }
        return {true, info.st_dev, info.st_ino, info.st_size,
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
};

bool containsNull(const Value& value) {
    if (value.isNull()) {
        return true;
    }
    if (const Array* items = value.asArray()) {
        for (const Value& item : *items) {
            if (containsNull(item)) {
                return true;
            }
        }
    }
    if (const Dictionary* entries = value.asDictionary()) {
        for (const auto& entry : *entries) {
            if (containsNull(entry.second)) {
                return true;
            }
        }
    }
    return false;
}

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

std::string standardDomain() {
    const std::shared_ptr<const Bundle> bundle = Bundle::main();
    std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    return identifier.empty() ? UserDefaults::kDefaultDomain : identifier;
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
    bool saveScheduled = false;

    void refreshLocked() {
        if (path.empty()) {
            return;
        }
        FileStamp now = FileStamp::of(path);
        if (loaded && now == stamp) {
            return;
        }
        loaded = true;
        Dictionary fresh;
        if (now.exists) {
            Expected<Data> bytes = FileSystem::read(path);
            if (!bytes) {
                if (bytes.error().code() != ENOENT) {
                    Log::writef(LogLevel::Error, kLogComponent, "Cannot read the defaults of %s: %s", domain.c_str(),
                                bytes.error().localizedDescription().c_str());
                }
            } else if (Expected<Value> plist = PropertyList::decode(*bytes); plist && plist->isDictionary()) {
                fresh = *plist->asDictionary();
            } else {
                moveAsideLocked(plist ? "its root is not a dictionary" : plist.error().localizedDescription());
                now = FileStamp::of(path);
            }
        }
        for (const auto& [key, change] : pending) {
            if (change) {
                fresh.insert_or_assign(key, *change);
            } else if (auto it = fresh.find(key); it != fresh.end()) {
                fresh.erase(it);
            }
        }
        stored = std::move(fresh);
        stamp = now;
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
        if (pending.empty()) {
            return true;
        }
        // Take in what other processes saved, so that their keys are not written over.
        refreshLocked();
        Expected<Data> xml = PropertyList::encode(Value(stored), PropertyList::Format::Xml);
        if (!xml) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot encode the defaults of %s: %s", domain.c_str(),
                        xml.error().localizedDescription().c_str());
            return false;
        }
        Status written = FileSystem::createDirectories(Paths::deletingLastComponent(path), 0700);
        if (written) {
            written = FileSystem::writeAtomically(path, *xml, 0600);
        }
        if (!written) {
            Log::writef(LogLevel::Error, kLogComponent, "Cannot save the defaults of %s: %s", domain.c_str(),
                        written.error().localizedDescription().c_str());
            return false;
        }
        pending.clear();
        stamp = FileStamp::of(path);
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

void UserDefaults::setObject(std::string_view key, const Value& value) {
    if (value.isNull()) {
        removeObject(key);
        return;
    }
    if (containsNull(value)) {
        Log::writef(LogLevel::Error, kLogComponent,
                    "Attempt to set a value with no property-list form (it holds a null) for key %.*s",
                    static_cast<int>(key.size()), key.data());
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->setLocked(key, value);
    }
    NotificationCenter::defaultCenter().post(kDidChangeNotification, this);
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
