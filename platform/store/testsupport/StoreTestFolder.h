#pragma once

#include <string>

namespace store::test {

// A fresh folder for one test's store files; HOME and the XDG folders point into it while it lives, so nothing
// reaches the real home folder. Removed with everything in it at the end.
class StoreTestFolder {
public:
    StoreTestFolder();
    ~StoreTestFolder();
    StoreTestFolder(const StoreTestFolder&) = delete;
    StoreTestFolder& operator=(const StoreTestFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace store::test
