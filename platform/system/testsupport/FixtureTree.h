#pragma once

#include <string>
#include <sys/types.h>

namespace sys::test {

// A temporary folder that stands for the machine's root in tests: fake /proc, /sys and /etc files are written into
// it, and readers of the system layer are pointed at it. Removed with everything in it at the end.
class FixtureTree {
public:
    explicit FixtureTree(const std::string& prefix = "orvo-system");
    ~FixtureTree();
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return root_; }
    // root + relative ("/proc/1/stat").
    std::string path(const std::string& relative) const { return root_ + relative; }
    // Writes the file, creating its folders.
    void write(const std::string& relative, const std::string& contents, mode_t mode = 0644) const;
    void makeFolder(const std::string& relative, mode_t mode = 0755) const;
    void symlink(const std::string& target, const std::string& relative) const;

private:
    std::string root_;
};

} // namespace sys::test
