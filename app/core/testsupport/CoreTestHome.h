#pragma once

#include "platform/foundation/testsupport/TemporaryHome.h"

#include <optional>
#include <string>

namespace core::test {

// A fresh world for one test: HOME, the XDG folders and the runtime folder point into a temporary folder, the
// standard user defaults start empty, a headless application object is installed, and the core's shared state
// (environments, the higher subsystems' services, router, launch stage, director, service factories, service
// locator) is back to that of a fresh process. Everything is removed at the end.
class CoreTestHome {
public:
    CoreTestHome();
    ~CoreTestHome();
    CoreTestHome(const CoreTestHome&) = delete;
    CoreTestHome& operator=(const CoreTestHome&) = delete;

    const std::string& path() const { return home_.path(); }

private:
    fnd::test::TemporaryHome home_;
    std::optional<std::string> savedRuntimeDir_;
};

} // namespace core::test
