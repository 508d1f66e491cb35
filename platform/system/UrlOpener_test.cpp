/*
 * Checks which links are let through, what reaches the handler and which paths on disk may be
 * shown. Most cases run without a bus and look at the argument vectors a recording spawner
 * collects; one runs fake portal and file manager services on a private bus and expects no spawn
 * at all.
 */
#include "platform/system/UrlOpener.h"

#include "platform/foundation/testsupport/PrivateSessionBus.h"
#include "platform/system/testsupport/FakeDesktopServices.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

namespace sys {
namespace {

class UrlOpenerTest : public ::testing::Test {
protected:
    // An empty address also turns the bus off, so such a test never calls the services of the
    // desktop it runs on. The spawner writes to this fixture, so the opener must not be used after
    // it is gone.
    UrlOpener::Options recording(std::string address = {}) {
        UrlOpener::Options options;
        options.sessionBusAddress = std::move(address);
        options.useBus = !options.sessionBusAddress.empty();
        options.spawner = [this](const std::vector<std::string>& arguments) {
            spawned_.push_back(arguments);
            return fnd::Status();
        };
        return options;
    }

    std::vector<std::vector<std::string>> spawned_;
};

TEST_F(UrlOpenerTest, RefusesEverySchemeButTheWebMailAndTheApplicationsOwnBeforeAnySpawn) {
    UrlOpener opener(recording());
    for (const char* url :
         {"file:///etc/passwd", "FILE:///etc/passwd", "javascript:alert(1)", "JavaScript:alert(1)",
          "ftp://example.com/", "ltOrvo3D://show", "smb://server/share", "", "example.com", "-h", "1http://example.com",
          "ht tp://example.com", "https://example.com/\nx", "https://example.com/\x7f"}) {
        EXPECT_FALSE(opener.openURL(url).ok()) << url;
    }
    EXPECT_TRUE(spawned_.empty());

    UrlOpener::registerApplicationScheme("ltOrvo3D");
    for (const char* url : {"https://example.com/a?b=c", "HTTP://example.com", "mailto:help@example.com",
                            "ltorvo3d://show", "ltOrvo3D:open"}) {
        EXPECT_TRUE(opener.openURL(url).ok()) << url;
    }
    ASSERT_EQ(spawned_.size(), 5u);
    EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", "https://example.com/a?b=c"}));
}

TEST_F(UrlOpenerTest, AUrlReachesTheHandlerAsOneLiteralArgument) {
    UrlOpener opener(recording());
    // Spaces and shell characters are not control bytes, so the URL passes the filter; equality
    // with a two-element vector shows that nothing split or quoted it.
    const std::string url = "https://example.com/$(touch x);rm -rf ~ `id` 'q' \"d\"";
    ASSERT_TRUE(opener.openURL(url).ok());
    ASSERT_EQ(spawned_.size(), 1u);
    EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", url}));
}

TEST_F(UrlOpenerTest, OpensThroughThePortalAndRevealsThroughTheFileManagerWhenTheyAreThere) {
    fnd::test::PrivateSessionBus bus;
    if (!bus.start()) {
        GTEST_SKIP() << "dbus-daemon is not available to run a private bus";
    }
    test::FakeDesktopServices services(bus.address(), true, true);
    ASSERT_TRUE(services.ready());
    test::FixtureTree tree;
    tree.write("/My File #1.txt", "x");

    UrlOpener opener(recording(bus.address()));
    ASSERT_TRUE(opener.openURL("https://example.com/").ok());
    ASSERT_TRUE(opener.revealFile(tree.path("/My File #1.txt")).ok());
    // Refused before the bus is asked, which is why the portal's list below holds just the one
    // https link.
    EXPECT_FALSE(opener.openURL("file:///etc/passwd").ok());
    EXPECT_EQ(services.openedURIs(), std::vector<std::string>{"https://example.com/"});
    EXPECT_EQ(services.shownItems(),
              (std::vector<std::vector<std::string>>{{UrlOpener::fileURI(tree.path("/My File #1.txt"))}}));
    EXPECT_TRUE(spawned_.empty());
    EXPECT_EQ(UrlOpener::fileURI("/a b/#%é"), "file:///a%20b/%23%25%C3%A9");
}

TEST_F(UrlOpenerTest, RevealAcceptsOnlyExistingLocalPathsAndFallsBackToTheFolder) {
    test::FixtureTree tree;
    tree.write("/folder/song.flac", "x");
    UrlOpener opener(recording());
    // In turn: relative, missing, not starting with a slash, and empty; each is turned down before
    // a spawn.
    for (const std::string& path : {std::string("folder/song.flac"), tree.path("/folder/missing.flac"),
                                    std::string("https://example.com/"), std::string()}) {
        EXPECT_FALSE(opener.revealFile(path).ok()) << path;
    }
    EXPECT_TRUE(spawned_.empty());
    // A file leads to its parent and a folder to itself, so these two calls give the same command.
    ASSERT_TRUE(opener.revealFile(tree.path("/folder/song.flac")).ok());
    ASSERT_TRUE(opener.revealFile(tree.path("/folder")).ok());
    ASSERT_EQ(spawned_.size(), 2u);
    EXPECT_EQ(spawned_[0], (std::vector<std::string>{"xdg-open", UrlOpener::fileURI(tree.path("/folder"))}));
    EXPECT_EQ(spawned_[1], spawned_[0]);
}

} // namespace
} // namespace sys
