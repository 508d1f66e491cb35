/*
 * Filters messages by level and passes those that remain to one process-wide sink, or to standard
 * error when none is set. The sink is guarded by a single mutex that is held while it runs, so
 * messages arrive one at a time and a sink must not log or change the sink itself. The level is a
 * separate atomic, which lets dropped messages return without locking. LogCapture swaps in a sink
 * that stores messages and puts the former one back when it is destroyed.
 */
#include "platform/foundation/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace fnd {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

// Callers must hold sinkMutex() for as long as they use the returned reference.
Log::Sink& currentSink() {
    static Log::Sink sink;
    return sink;
}

std::atomic<int>& minimumLevel() {
    // The environment is read once, at the first use; later changes go through setMinimumLevel.
    static std::atomic<int> level(static_cast<int>(std::getenv("ORVO_LOG_DEBUG") ? LogLevel::Debug : LogLevel::Info));
    return level;
}

// syslog priorities, understood by the journal as a "<N>" prefix on a stream connected to it.
int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::Debug: return 7;
    case LogLevel::Info: return 6;
    case LogLevel::Notice: return 5;
    case LogLevel::Error: return 3;
    case LogLevel::Fault: return 2;
    }
    return 6;
}

void defaultSink(LogLevel level, std::string_view component, std::string_view message) {
    static const bool toJournal = std::getenv("JOURNAL_STREAM") != nullptr;
    std::string line;
    // The 8 spare characters cover "<N>", ": " and the newline, 6 in total.
    line.reserve(component.size() + message.size() + 8);
    if (toJournal) {
        line += '<';
        // A single character is enough because the priorities run from 2 to 7.
        line += static_cast<char>('0' + syslogPriority(level));
        line += '>';
    }
    if (!component.empty()) {
        line += component;
        line += ": ";
    }
    line += message;
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    // The whole line goes out in one call, so its prefix and text are not written separately.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

void Log::write(LogLevel level, std::string_view component, std::string_view message) {
    if (static_cast<int>(level) < minimumLevel().load(std::memory_order_relaxed)) {
        return;
    }
    std::lock_guard lock(sinkMutex());
    if (currentSink()) {
        currentSink()(level, component, message);
    } else {
        defaultSink(level, component, message);
    }
}

void Log::writef(LogLevel level, const char* component, const char* format, ...) {
    // Checked here as well as in write, so a dropped message costs no formatting.
    if (static_cast<int>(level) < minimumLevel().load(std::memory_order_relaxed)) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so the second pass needs a
    // list of its own.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        // The extra byte is the terminating zero, which lands on the string's own terminator. If
        // measuring failed, the message stays empty but is still written.
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    }
    va_end(args);
    write(level, component ? component : "", message);
}

void Log::setMinimumLevel(LogLevel level) {
    minimumLevel().store(static_cast<int>(level), std::memory_order_relaxed);
}

void Log::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(sink);
}

// Shared by the capture and its sink function. The sink takes this mutex while sinkMutex() is
// held, so code holding this one must not take sinkMutex().
struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<Entry> entries;
    Log::Sink previous;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
    std::lock_guard lock(sinkMutex());
    state_->previous = currentSink();
    currentSink() = [state = state_](LogLevel level, std::string_view component, std::string_view message) {
        std::lock_guard entriesLock(state->mutex);
        state->entries.push_back({level, std::string(component), std::string(message)});
    };
}

// Captures must end in the reverse order of their creation, or an outer one's sink would be put
// back after it is gone.
LogCapture::~LogCapture() {
    std::lock_guard lock(sinkMutex());
    currentSink() = std::move(state_->previous);
}

std::vector<LogCapture::Entry> LogCapture::entries() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard lock(state_->mutex);
    for (const Entry& e : state_->entries) {
        // Only the message is searched, not the component.
        if (e.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->entries.clear();
}

} // namespace fnd
