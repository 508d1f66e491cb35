#pragma once

#include <mutex>
#include <string>
#include <vector>

// Lines of what happened, written from any thread, for tests to compare with what they expect.
class LTEventLog {
public:
    void add(std::string line);
    // The lines so far, and clears them.
    std::vector<std::string> take();
    std::vector<std::string> lines() const;
    bool contains(const std::string& line) const;
    std::size_t count(const std::string& line) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};
