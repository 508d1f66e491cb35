/*
 * Checks the naming, access and message tables the helper links rely on. The name tests feed
 * identifiers and versions to HelperLinkNames and compare whole strings; one writes a small
 * Info.plist into a temporary home to read a version back. The policy test builds peer credentials
 * by hand, and the protocol test walks the request table.
 */
#include "frameworks/helperlink/HelperLinkNames.h"
#include "frameworks/helperlink/HelperLinkPolicy.h"
#include "frameworks/helperlink/OrvoHelperProtocol.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The table pins two naming forms. Most helpers get the version appended after a dot, while the
// XAS helper has its dots removed, so 2.0.1 ends as XAS201. Without a version the name ends with
// no trailing dot.
TEST(HelperLinkNamesTest, HelperConnectionNames) {
    struct Case {
        const char* helper;
        std::optional<std::string> version;
        const char* expected;
    };
    const Case cases[] = {
        {"com.lumentide.Orvo3DHelper", "1.2.0", "com.lumentide.Orvo3DHelper.1.2.0"},
        {"com.lumentide.Orvo3DPlaydockHelper", "3", "com.lumentide.Orvo3DPlaydockHelper.3"},
        {"com.lumentide.Orvo3DXASHelper", "2.0.1", "Q7RL4ZP2XM.com.lumentide.Orvo3D.Orvo3DHelperXAS201"},
        {"com.lumentide.Orvo3DXASHelper", "1.4.2", "Q7RL4ZP2XM.com.lumentide.Orvo3D.Orvo3DHelperXAS142"},
        {"com.lumentide.Orvo3DXASHelper", std::nullopt, "Q7RL4ZP2XM.com.lumentide.Orvo3D.Orvo3DHelperXAS"},
        {"com.lumentide.Orvo3DHelper", std::nullopt, "com.lumentide.Orvo3DHelper"},
    };
    // The helper identifier is streamed into the failure, since all rows share one EXPECT line.
    for (const Case& c : cases) {
        EXPECT_EQ(HelperLinkNames::helperConnectionName(c.helper, c.version), c.expected) << c.helper;
    }
}

// Expected strings are written out in full because the editions differ in form: one owner name
// uses a hyphen, another a further dotted part.
TEST(HelperLinkNamesTest, OwnerNamesFollowTheEditionAndTheHelpersVersion) {
    EXPECT_EQ(HelperLinkNames::ownerConnectionName("com.lumentide.Orvo3DHelper", "1.2"), "com.lumentide.Orvo3D.1.2");
    EXPECT_EQ(HelperLinkNames::ownerConnectionName("com.lumentide.Orvo3DSuitelyHelper", "4"),
              "com.lumentide.Orvo3D-suitely.4");
    EXPECT_EQ(HelperLinkNames::ownerConnectionName("com.lumentide.Orvo3DPlaydockHelper", "4"),
              "com.lumentide.Orvo3D.Playdock.4");
    EXPECT_EQ(HelperLinkNames::ownerConnectionName("org.example.Stranger", "4"), "com.lumentide.Orvo3D.4")
        << "an unknown helper serves the standard owner";
    // The identifier lookup reports an unknown helper as nullopt, although ownerConnectionName
    // still gives that helper a usable name.
    EXPECT_EQ(HelperLinkNames::ownerIdentifierForHelper("org.example.Stranger"), std::nullopt);
    EXPECT_EQ(HelperLinkNames::playerConnectionName("1.0.0"), "Q7RL4ZP2XM.com.lumentide.OrvoPlayer.1.0.0");
    EXPECT_EQ(HelperLinkNames::helperIdentifiers().size(), 4u);
}

TEST(HelperLinkNamesTest, ReadsTheVersionOfAProgramsInfoFolder) {
    fnd::test::TemporaryHome home;
    const std::string main = home.path() + "/share/orvo3d";
    const std::string folder = HelperLinkNames::programBundlePath(main, HelperLinkNames::kHelperProgram);
    EXPECT_EQ(folder, main + "/LoginItems/Orvo3DHelper");
    ASSERT_TRUE(fnd::FileSystem::createDirectories(folder));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // plist before bundleVersion reads it.
    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>CFBundleVersion</key><string>7.1</string></dict></plist>";
    EXPECT_EQ(HelperLinkNames::bundleVersion(fnd::Bundle(folder)), "7.1");
    // A folder that does not exist gives nullopt, not an empty version.
    EXPECT_EQ(HelperLinkNames::bundleVersion(fnd::Bundle(home.path() + "/nothing")), std::nullopt);
}

// Each credential changes one thing at a time: the path first, then the user. That shows allows()
// needs both a listed program and the same user id.
TEST(HelperLinkPolicyTest, NamesTheThreeProgramsBesideThisOne) {
    const ipc::PeerPolicy policy = HelperLinkPolicy::installPrograms();
    ASSERT_EQ(policy.executables().size(), 3u);
    const std::string self = fnd::Process::executablePath();
    EXPECT_FALSE(policy.allows(ipc::PeerCredentials{1, getuid(), getgid(), self})) << "a test program is no peer";
    const std::string owner = HelperLinkPolicy::programPath(HelperLinkNames::kOwnerProgram);
    EXPECT_TRUE(policy.allows(ipc::PeerCredentials{1, getuid(), getgid(), owner}));
    EXPECT_FALSE(policy.allows(ipc::PeerCredentials{1, getuid() + 1, getgid(), owner})) << "another user";
    EXPECT_TRUE(HelperLinkPolicy::isOwnerProgram(owner));
    // The player passes installPrograms() but must not be taken for the owner, whose end has its
    // own meaning.
    EXPECT_FALSE(HelperLinkPolicy::isOwnerProgram(HelperLinkPolicy::programPath(HelperLinkNames::kPlayerProgram)));
    EXPECT_FALSE(HelperLinkPolicy::isOwnerProgram(""));
}

TEST(OrvoHelperProtocolTest, EveryRequestIsARoundTripWithItsTypes) {
    using Type = ipc::Connection::ArgumentType;
    ASSERT_EQ(OrvoHelperProtocol::requests().size(), 8u);
    for (const HelperLinkMessage& message : OrvoHelperProtocol::requests()) {
        EXPECT_FALSE(message.oneWay) << message.selector;
    }
    const HelperLinkMessage* start = OrvoHelperProtocol::request("playthroughStartedWithDevice:fromDevice:");
    // Must be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->argumentTypes, (std::vector<Type>{Type::String, Type::String})) << "UIDs, never device ids";
    // This selector belongs to the player's protocol, so the helper's table must not resolve it.
    EXPECT_EQ(OrvoHelperProtocol::request("loadPlayerItemURL:"), nullptr);
}

} // namespace
