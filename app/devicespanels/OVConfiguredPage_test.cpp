#include "app/devicespanels/OVConfiguredPage.h"

#include "app/settings/OVConfig.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ConfiguredPageTest, OnlyHttpsOnTheConfiguredHostsIsAllowed) {
    struct Case {
        std::string address;
        bool allowed;
    };
    const Case cases[] = {
        {OVConfiguredPage::stereoComponentArticle(), true},
        {OVConfiguredPage::audioComponentTroubleshootingArticle(), true},
        {OVConfig::helpLink(), true},
        {"HTTPS://WWW.LUMENTIDE.COM/orvo3d/", true},
        {"https://blog.lumentide.com:443/post/1", true},
        {"http://www.lumentide.com/orvo3d/", false},
        {"https://www.lumentide.com.example.net/orvo3d/", false},
        {"https://lumentide.com.example.net@example.net/", false},
        {"https://user:secret@www.lumentide.com/", false},
        {"https://example.net/?next=https://www.lumentide.com/", false},
        {"ftp://www.lumentide.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:///orvo3d", false},
        {"www.lumentide.com/orvo3d", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OVConfiguredPage::isAllowed(c.address), c.allowed) << c.address;
    }
}

} // namespace
