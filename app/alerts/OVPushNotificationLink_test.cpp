/*
 * Checks OVPushNotificationLink::classify against a table of links, each paired with the kind it
 * must give. The rows cover web pages, the two own pages, foreign schemes, near misses of the own
 * pages and text that is no usable URL.
 */
#include "app/alerts/OVPushNotificationLink.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kind = OVPushNotificationLink::Kind;

TEST(OVPushNotificationLinkTest, OnlyWebPagesAndTheTwoOwnPagesAreOpened) {
    struct Case {
        std::string url;
        Kind kind;
    };
    // Some rows differ from an accepted link in one detail: "opensettingspage" only in case,
    // "openAboutPage:80" only by its port. The rows with a space or a newline are turned down
    // before parsing, while "%zz" depends on fnd::Url::parse giving no URL.
    const Case cases[] = {
        {"https://www.lumentide.com/orvo3d/news?id=7#top", Kind::WebPage},
        {"http://example.org/", Kind::WebPage},
        {"HTTPS://example.org/offer", Kind::WebPage},
        {"ltOrvo3D://openSettingsPage", Kind::SettingsPage},
        {"ltorvo3d://openSettingsPage/", Kind::SettingsPage},
        {"LTORVO3D://openAboutPage?from=push", Kind::AboutPage},
        // Local files, scripts and data never leave through a notification.
        {"file:///etc/passwd", Kind::Refused},
        {"file://localhost/home/user/.ssh/id_ed25519", Kind::Refused},
        {"javascript:alert(1)", Kind::Refused},
        {"data:text/html,<script>alert(1)</script>", Kind::Refused},
        // Other programs' schemes, mail included.
        {"mailto:someone@example.org", Kind::Refused},
        {"steam://run/1", Kind::Refused},
        {"smb://server/share", Kind::Refused},
        // The program's own scheme only for the two pages, host exact.
        {"ltOrvo3D://invalidaccesstoken", Kind::Refused},
        {"ltOrvo3D://enableSettings?x=1", Kind::Refused},
        {"ltOrvo3D://openSettingsPageEvil", Kind::Refused},
        {"ltOrvo3D://opensettingspage", Kind::Refused},
        {"ltOrvo3D://openAboutPage/../../x", Kind::Refused},
        {"ltOrvo3D://user@openAboutPage", Kind::Refused},
        {"ltOrvo3D://openAboutPage:80", Kind::Refused},
        {"ltOrvo3D:openSettingsPage", Kind::Refused},
        // Not URLs, or web addresses without a host.
        {"", Kind::Refused},
        {"openSettingsPage", Kind::Refused},
        {"https://", Kind::Refused},
        {"https:///path", Kind::Refused},
        {"https://exa mple.org/", Kind::Refused},
        {"https://example.org/\n--new-window", Kind::Refused},
        {"https://example.org/%zz", Kind::Refused},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, and the streamed URL tells which row
        // failed.
        EXPECT_EQ(OVPushNotificationLink::classify(c.url), c.kind) << c.url;
    }
}

} // namespace
