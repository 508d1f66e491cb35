#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// A defaults domain: the values a program keeps between launches, by key, over a set of registered defaults.
//
// A domain is stored as an XML property list at <Paths::config()>/<domain>.plist, replaced atomically. Changes are
// saved shortly after they are made (on the main queue), at synchronize(), when the last object of the domain goes
// away and at process exit. Other processes may share a domain (the main program and its helpers do): a save takes
// an advisory lock on the domain, reads the file afresh and writes it back with only this process's changes over
// it, so that keys another process saved are never lost. A change they saved is seen at the next read, with this
// process's unsaved changes kept over it.
//
// A file that was read but does not parse is moved aside and the domain starts empty. A file that cannot be read
// (no permission, too large, not a regular file, a symlink) is left alone: the domain then lives in memory only
// for the rest of the session, and that is logged once.
//
// Objects of one domain within a process share their state. Thread-safe; not for real-time code.
class UserDefaults {
public:
    static constexpr const char* kDidChangeNotification = "NSUserDefaultsDidChangeNotification";
    // Files larger than this are not read as defaults.
    static constexpr size_t kReadLimit = size_t{16} << 20;
    // How long after a change its domain is saved.
    static constexpr double kSaveDelay = 1.0;

    // The program's own domain: the one set, else the main bundle's "CFBundleIdentifier", else the application
    // name of Paths.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    static std::string standardDomain();
    // Names the standard domain explicitly; an empty name returns to the bundle's. Objects made before keep theirs.
    static void setStandardDomain(std::string domain);
    // Saves and forgets the shared standard object; the next call makes a new one (after the environment changed).
    static void resetStandardUserDefaults();

    // The domain named `suiteName` (a helper program's own, or a suite shared between programs); an empty name
    // gives the standard domain. A name that is not a plain file name is kept in memory only.
    explicit UserDefaults(std::string_view suiteName = {});
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& domain() const;
    // Where the domain is stored; empty when it is kept in memory only.
    const std::string& path() const;

    // Values answered for keys that have none stored; merged into earlier registrations. Never saved.
    void registerDefaults(const Value& dictionary);

    // The stored value, else the registered one, else null.
    Value object(std::string_view key) const;
    // Lenient readings of object(): numbers convert among themselves and strings such as "YES" or "42" count.
    bool boolForKey(std::string_view key) const;
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A string, or the text of a number.
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Date> dateForKey(std::string_view key) const;
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;

    // Stores a value; null removes the key. A value with no stored form (a null inside it, a string or key with a
    // NUL character or that is not UTF-8) is refused and logged, leaving the key as it was: false then. Refusing
    // it here keeps one bad value from failing every later save of the domain.
    bool setObject(std::string_view key, const Value& value);
    bool setBool(std::string_view key, bool value) { return setObject(key, Value(value)); }
    bool setInteger(std::string_view key, int64_t value) { return setObject(key, Value(value)); }
    bool setDouble(std::string_view key, double value) { return setObject(key, Value(value)); }
    bool setString(std::string_view key, std::string_view value) { return setObject(key, Value(value)); }
    bool setData(std::string_view key, const Data& value) { return setObject(key, Value(value)); }
    bool setDate(std::string_view key, Date value);
    bool setArray(std::string_view key, const Array& value) { return setObject(key, Value(value)); }
    bool setDictionary(std::string_view key, const Dictionary& value) { return setObject(key, Value(value)); }
    void removeObject(std::string_view key);

    // The registering read: the value for the key, or, when there is none, `fallback` after storing it.
    Value objectRegisteringDefault(std::string_view key, const Value& fallback);

    // Registered defaults with the stored values over them.
    Dictionary dictionaryRepresentation() const;

    // Saves pending changes now and takes in changes saved by other processes; false when saving failed or the
    // domain lives in memory only because its file could not be read.
    bool synchronize();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace fnd
