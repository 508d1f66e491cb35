#pragma once

#include "platform/foundation/testsupport/TemporaryHome.h"

#include <string>

namespace settings::test {

// A fresh home for one test: HOME, the XDG folders and the main bundle point into a temporary folder while it
// lives, the standard user defaults start empty, and the settings environment has no sources installed. Everything
// is removed at the end.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::string& path() const { return home_.path(); }
    // The main bundle's folder (an Info.plist can be written there).
    std::string bundlePath() const { return home_.file("bundle"); }
    // The deployment secrets file this home supplies (made-up values), read through sec::ConfigurationSecrets.
    std::string secretsPath() const { return path() + "/Secrets.plist"; }
    std::string dataHome() const { return home_.dataHome(); }
    // Ends this "launch": saves the user defaults and drops them, so the next read starts from disk.
    void relaunch();

private:
    fnd::test::TemporaryHome home_;
};

} // namespace settings::test
