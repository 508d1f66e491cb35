#pragma once

#include <string>

namespace fnd::test {

// A fresh home for one test: HOME and the XDG folders point into a private temporary folder while it lives, so
// nothing reaches the real home folder; the folder is removed with everything in it at the end, and the variables
// it replaced are restored.
class TemporaryHome {
public:
    // prefix names the folder (for a person looking at /tmp while a test hangs).
    explicit TemporaryHome(const std::string& prefix = "orvo-test");
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string dataHome() const { return path_ + "/data"; }
    std::string configHome() const { return path_ + "/config"; }
    std::string cacheHome() const { return path_ + "/cache"; }

private:
    struct Saved {
        const char* name;
        bool wasSet;
        std::string value;
    };
    std::string path_;
    Saved saved_[4];
};

} // namespace fnd::test
