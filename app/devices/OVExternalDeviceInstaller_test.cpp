/*
 * Checks which pages the installer hands to the browser and what the user is told about the
 * others. Both links are lambdas that record their arguments, so no real browser starts, and the
 * language variables are fixed for the test that compares the whole address.
 */
#include "app/devices/OVExternalDeviceInstaller.h"

#include "app/core/OVAppInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <string>
#include <vector>

namespace {

// The user's languages come from the environment.
class ScopedVariable {
public:
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. The name is kept as a bare pointer and must outlive the object, as a literal does.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            saved_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedVariable() {
        // A variable that did not exist before is removed again, not left behind as an empty one.
        if (saved_) {
            setenv(name_, saved_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(OVExternalDeviceInstallerTest, OpensOnlyAnHttpsPageAndStaysInstalling) {
    ScopedVariable locale("LC_ALL", "pt_BR.UTF-8");
    ScopedVariable languages("LANGUAGE", "pt_BR");
    struct Case {
        const char* page;
        bool opens;
        // What the notice names when the page is not opened.
        const char* noticePath;
    };
    const Case cases[] = {
        {"https://www.example.com/device-installer.php", true, ""},
        {"http://www.example.com/device-installer.php", false, "/device-installer.php"},
        {"file:///tmp/device-installer.sh", false, "/tmp/device-installer.sh"},
    };
    // Both records start empty for each page, so every case must fill exactly one of them: the
    // opened address or the notice.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        std::vector<std::string> opened;
        std::vector<std::string> notices;
        OVExternalDeviceInstaller installer({c.page,
                                             [&](const std::string& url) {
                                                 opened.push_back(url);
                                                 return fnd::Status();
                                             },
                                             [&](const std::string& path) { notices.push_back(path); }});
        installer.performInstallation();
        // The version is appended unescaped here, so the comparison holds only while it contains
        // no character that the installer escapes.
        const std::string expected =
            std::string(c.page) + "?language=pt-BR&app_version=" + OVAppInfo::applicationVersionString();
        EXPECT_EQ(installer.ov_deviceURL(), expected);
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{expected} : std::vector<std::string>{});
        EXPECT_EQ(notices, c.opens ? std::vector<std::string>{} : std::vector<std::string>{c.noticePath});
        // The state is the same for refused pages, since it is set before the address is checked.
        EXPECT_EQ(installer.installerState(), OVDeviceInstallerState::installing);
    }
}

TEST(OVExternalDeviceInstallerTest, APageThatCannotBeOpenedIsNamedToTheUser) {
    std::vector<std::string> notices;
    // The address passes the https check, so the failure comes from the opener itself and the
    // notice still has to follow.
    OVExternalDeviceInstaller installer({"https://www.example.com/installer",
                                         [](const std::string&) { return fnd::Error::make("test", 1, "no browser"); },
                                         [&](const std::string& path) { notices.push_back(path); }});
    installer.performInstallation();
    EXPECT_EQ(notices, std::vector<std::string>{"/installer"});
}

} // namespace
