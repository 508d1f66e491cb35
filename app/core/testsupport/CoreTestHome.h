#pragma once

#include <string>

namespace core::test {

// A fresh world for one test: HOME, the XDG folders and the runtime folder point into a temporary folder, the
// standard user defaults start empty, a headless application object is installed, and the core's shared state
// (environment, router, launch stage, director, service factories) is back to that of a fresh process. Everything
// is removed at the end.
class CoreTestHome {
public:
    CoreTestHome();
    ~CoreTestHome();
    CoreTestHome(const CoreTestHome&) = delete;
    CoreTestHome& operator=(const CoreTestHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace core::test
