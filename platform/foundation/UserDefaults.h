#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// A defaults domain: the values a program keeps between launches, by key, over a set of registered defaults.
//
// A domain is stored as an XML property list at $XDG_CONFIG_HOME/Orvo3D/<domain>.plist (falling back to
// ~/.config), replaced atomically. Changes are saved shortly after they are made (on the main queue), at
// synchronize(), when the last object of the domain goes away and at process exit. Other processes may share a
// domain: a change they saved is seen at the next read, with this process's unsaved changes kept over it. A file
// that cannot be read is moved aside and the domain starts empty.
//
// Objects of one domain within a process share their state. Thread-safe; not for real-time code.
class UserDefaults {
public:
    static constexpr const char* kDidChangeNotification = "NSUserDefaultsDidChangeNotification";
    // The domain of the standard defaults when the main bundle names none.
    static constexpr const char* kDefaultDomain = "com.lumentide.Orvo3D";
    // How long after a change its domain is saved.
    static constexpr double kSaveDelay = 1.0;

    // The program's own domain, named by the main bundle's identifier.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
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

    // Stores a value; null removes the key. A value holding a null anywhere has no stored form and is refused
    // (logged), leaving the key as it was.
    void setObject(std::string_view key, const Value& value);
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void setInteger(std::string_view key, int64_t value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void setString(std::string_view key, std::string_view value) { setObject(key, Value(value)); }
    void setData(std::string_view key, const Data& value) { setObject(key, Value(value)); }
    void setDate(std::string_view key, Date value) { setObject(key, Value(value)); }
    void setArray(std::string_view key, const Array& value) { setObject(key, Value(value)); }
    void setDictionary(std::string_view key, const Dictionary& value) { setObject(key, Value(value)); }
    void removeObject(std::string_view key);

    // The registering read: the value for the key, or, when there is none, `fallback` after storing it.
    Value objectRegisteringDefault(std::string_view key, const Value& fallback);

    // Registered defaults with the stored values over them.
    Dictionary dictionaryRepresentation() const;

    // Saves pending changes now and takes in changes saved by other processes; false when saving failed.
    bool synchronize();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace fnd
