/*
 * Makes a temporary folder and writes files, folders and links below it, creating parent folders
 * as needed. Failures are reported through gtest: the constructor's check lets the test go on, and
 * a failed ASSERT returns from its own method only.
 */
#include "platform/system/testsupport/FixtureTree.h"

#include "platform/foundation/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace sys::test {

FixtureTree::FixtureTree(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    if (char* made = mkdtemp(pattern.data())) {
        root_ = made;
    }
    EXPECT_FALSE(root_.empty()) << "could not make a temporary folder";
}

FixtureTree::~FixtureTree() {
    if (!root_.empty()) {
        fnd::FileSystem::remove(root_);
    }
}

void FixtureTree::makeFolder(const std::string& relative, mode_t mode) const {
    ASSERT_TRUE(fnd::FileSystem::createDirectories(path(relative), mode).ok()) << relative;
    // The umask can take bits away at creation; chmod sets the mode exactly.
    chmod(path(relative).c_str(), mode);
}

void FixtureTree::write(const std::string& relative, const std::string& contents, mode_t mode) const {
    const std::string full = path(relative);
    ASSERT_TRUE(fnd::FileSystem::createDirectories(full.substr(0, full.rfind('/'))).ok()) << relative;
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    ASSERT_GE(fd, 0) << relative;
    ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    // open applies its mode only to a new file, and through the umask, so it is set again here.
    fchmod(fd, mode);
    close(fd);
}

void FixtureTree::symlink(const std::string& target, const std::string& relative) const {
    const std::string full = path(relative);
    ASSERT_TRUE(fnd::FileSystem::createDirectories(full.substr(0, full.rfind('/'))).ok()) << relative;
    ASSERT_EQ(::symlink(target.c_str(), full.c_str()), 0) << relative;
}

} // namespace sys::test
