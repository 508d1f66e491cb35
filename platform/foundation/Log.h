#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

enum class LogLevel { Debug, Info, Notice, Error, Fault };

// Plain-text logging with a component prefix. Messages go to the system journal when standard error is connected
// to it, else to standard error. Not for real-time code: it formats and locks.
class Log {
public:
    using Sink = std::function<void(LogLevel level, std::string_view component, std::string_view message)>;

    static void write(LogLevel level, std::string_view component, std::string_view message);
    // printf-style, so that the product's log texts ("Playthrough Error startEngine: %d") are used as they stand.
    static void writef(LogLevel level, const char* component, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    static void debug(std::string_view component, std::string_view message) { write(LogLevel::Debug, component, message); }
    static void info(std::string_view component, std::string_view message) { write(LogLevel::Info, component, message); }
    static void error(std::string_view component, std::string_view message) { write(LogLevel::Error, component, message); }

    // Messages below this level are dropped. Defaults to Info, or Debug when ORVO_LOG_DEBUG is set.
    static void setMinimumLevel(LogLevel level);
    // Replaces where messages go; an empty sink restores the default one.
    static void setSink(Sink sink);
};

// Collects log messages for the lifetime of the object, for tests; restores the previous sink on destruction.
class LogCapture {
public:
    struct Entry {
        LogLevel level;
        std::string component;
        std::string message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Entry> entries() const;
    // True when some captured message contains the text.
    bool contains(std::string_view text) const;
    void clear();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace fnd
