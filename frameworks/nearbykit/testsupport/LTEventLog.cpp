/*
 * Collects text lines under one mutex, so worker threads can add while a test reads; what readers
 * get is theirs and does not change with later lines.
 */
#include "frameworks/nearbykit/testsupport/LTEventLog.h"

#include <algorithm>
#include <utility>

void LTEventLog::add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> LTEventLog::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
}

std::vector<std::string> LTEventLog::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool LTEventLog::contains(const std::string& line) const {
    // Takes no lock itself: count does, and the mutex is not recursive.
    return count(line) > 0;
}

std::size_t LTEventLog::count(const std::string& line) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}
