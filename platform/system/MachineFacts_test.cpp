/*
 * Checks the machine facts against small made-up file trees, so that results don't depend on the
 * computer running the tests. Each test writes the files it needs into a fixture tree, builds
 * MachineFacts over that tree's root and compares the answers; one test compares with systemd's
 * own result for the real machine. The last test covers the version numbers of PlatformVersion.
 * Tests that change process-wide state, the current root or the version override, put it back
 * before they end.
 */
#include "platform/system/MachineFacts.h"
#include "platform/system/PlatformVersion.h"

#include "platform/foundation/Log.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/xattr.h>
#include <systemd/sd-id128.h>

namespace sys {
namespace {

constexpr const char* kApplicationId = "6b0d7c2e-51a4-4f3b-9d1e-0c8a7f4e2b19";
// Holds the letters a to f on purpose: the UUID test can then tell upper-case output from
// lower-case and search the log for this text.
constexpr const char* kMachineId = "0123456789abcdef0123456789abcdef";

// GoogleTest builds a new fixture object for each test, so every test starts with its own tree_
// and sees no files from another.
class MachineFactsTest : public ::testing::Test {
protected:
    test::FixtureTree tree_;

    // Adds the line feed that the real DMI files end with, so reading has to strip it.
    void writeDmi(const std::string& field, const std::string& value) const {
        tree_.write("/sys/class/dmi/id/" + field, value + "\n");
    }
};

TEST_F(MachineFactsTest, ModelAndMachineNameComeFromDmiAndIgnoreFillerTexts) {
    // A null pointer means the file isn't written at all, which differs from a file holding a
    // filler text. The rows step through the fallbacks: family, product name, device tree, then
    // "Mac".
    struct Case {
        const char* productName;
        const char* productFamily;
        const char* deviceTreeModel;
        const char* model;
        const char* machineName;
    };
    const Case cases[] = {
        {"ThinkPad X1 Carbon Gen 11", "ThinkPad X1 Carbon", nullptr, "ThinkPad X1 Carbon Gen 11", "ThinkPad X1 Carbon"},
        {"OptiPlex 7090", "To Be Filled By O.E.M.", nullptr, "OptiPlex 7090", "OptiPlex 7090"},
        {"System Product Name", "Default string", nullptr, "", "Mac"},
        {nullptr, nullptr, "Raspberry Pi 4 Model B Rev 1.4", "Raspberry Pi 4 Model B Rev 1.4",
         "Raspberry Pi 4 Model B Rev 1.4"},
        {nullptr, nullptr, nullptr, "", "Mac"},
    };
    for (const Case& c : cases) {
        // A new tree for each row; in the shared tree_, the DMI files of an earlier row would hide
        // the device-tree model of a later one.
        test::FixtureTree tree;
        if (c.productName) {
            tree.write("/sys/class/dmi/id/product_name", std::string(c.productName) + "\n");
        }
        if (c.productFamily) {
            tree.write("/sys/class/dmi/id/product_family", std::string(c.productFamily) + "\n");
        }
        if (c.deviceTreeModel) {
            // Device-tree strings end in NUL, not in a line feed.
            tree.write("/proc/device-tree/model", std::string(c.deviceTreeModel) + std::string(1, '\0'));
        }
        const MachineFacts facts(tree.root());
        EXPECT_EQ(facts.modelIdentifier(), c.model) << (c.productName ? c.productName : "(none)");
        EXPECT_EQ(facts.machineName(), c.machineName) << (c.productName ? c.productName : "(none)");
    }
}

TEST_F(MachineFactsTest, UnfilteredDmiValuesKeepFillersAndFieldNamesCannotLeaveTheFolder) {
    writeDmi("sys_vendor", "To Be Filled By O.E.M.");
    // "../../secret" from /sys/class/dmi/id leads to exactly this file, so the empty answer below
    // comes from the check on the field name and not from a missing file.
    tree_.write("/sys/class/secret", "x\n");
    const MachineFacts facts(tree_.root());
    EXPECT_EQ(facts.dmiValue("sys_vendor", false), "To Be Filled By O.E.M.");
    EXPECT_EQ(facts.dmiValue("sys_vendor"), "");
    EXPECT_EQ(facts.dmiValue("../../secret", false), "");
}

TEST_F(MachineFactsTest, SerialIsAbsentWhenUnreadableOrFillerAndNeverLogged) {
    // No file has been written yet, so this is the unreadable case; the filler and the real serial
    // follow.
    EXPECT_FALSE(MachineFacts(tree_.root()).serialNumber());
    writeDmi("product_serial", "System Serial Number");
    EXPECT_FALSE(MachineFacts(tree_.root()).serialNumber());
    writeDmi("product_serial", "PF3ABCDE");
    // The capture must exist before the serial is read, or a line logged by that read would be
    // missed.
    fnd::LogCapture log;
    EXPECT_EQ(MachineFacts(tree_.root()).serialNumber(), "PF3ABCDE");
    EXPECT_FALSE(log.contains("PF3ABCDE"));
    // Root can read a file whatever its mode, so the check would fail for that user.
    if (getuid() != 0) {
        // Unreadable, as the real file is for anyone but root.
        chmod(tree_.path("/sys/class/dmi/id/product_serial").c_str(), 0);
        EXPECT_FALSE(MachineFacts(tree_.root()).serialNumber());
    }
}

TEST_F(MachineFactsTest, PlatformUuidIsStablePerApplicationAndHidesTheMachineId) {
    tree_.write("/etc/machine-id", std::string(kMachineId) + "\n");
    fnd::LogCapture log;
    const MachineFacts facts(tree_.root());
    const std::string uuid = facts.platformUUID(kApplicationId);
    // ASSERT rather than EXPECT, because the lines below index the string at 8 and 14.
    ASSERT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid, facts.platformUUID(kApplicationId));
    // The same id in upper case and without dashes must give the same UUID, while another id must
    // not.
    EXPECT_EQ(uuid, facts.platformUUID("6B0D7C2E51A44F3B9D1E0C8A7F4E2B19"));
    EXPECT_NE(uuid, facts.platformUUID("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(uuid[8], '-');
    EXPECT_EQ(uuid[14], '4') << "a version-4 UUID";
    // Without dashes and in lower case the UUID has the same form as kMachineId, so the comparison
    // would catch a machine id passed through unhashed.
    std::string compact = uuid;
    std::erase(compact, '-');
    for (char& c : compact) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(compact, kMachineId);
    EXPECT_FALSE(log.contains(kMachineId));

    EXPECT_EQ(facts.platformUUID("not an id"), "");
    // The temporary tree lives until the end of the full expression, so its root still exists
    // while platformUUID() reads from it.
    EXPECT_EQ(MachineFacts(test::FixtureTree().root()).platformUUID(kApplicationId), "") << "no machine id";
}

// Runs both branches of platformUUID() on one machine id: the tree's root takes the hand-written
// HMAC, "/" takes systemd's call. They must agree to the last digit.
TEST_F(MachineFactsTest, PlatformUuidOfAFixtureIsDerivedAsTheSystemDerivesTheRealOne) {
    // The same machine id in a fixture gives what systemd gives on this machine.
    sd_id128_t machine;
    if (sd_id128_get_machine(&machine) < 0) {
        GTEST_SKIP() << "this machine has no machine id";
    }
    char text[SD_ID128_STRING_MAX];
    // sd_id128_to_string() writes 32 digits without dashes, the form the length check on a tree's
    // machine id demands.
    tree_.write("/etc/machine-id", std::string(sd_id128_to_string(machine, text)) + "\n");
    EXPECT_EQ(MachineFacts(tree_.root()).platformUUID(kApplicationId), MachineFacts("/").platformUUID(kApplicationId));
}

TEST_F(MachineFactsTest, ProcessorHostAndOsReleaseComeFromTheTree) {
    // The second processor's "ignored" shows that the first model name is the one returned.
    tree_.write("/proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
                                 "i7-1185G7 @ 3.00GHz\n\nprocessor\t: 1\nmodel name\t: ignored\n");
    tree_.write("/proc/sys/kernel/arch", "x86_64\n");
    tree_.write("/proc/sys/kernel/hostname", "studio.example.org\n");
    tree_.write("/etc/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                   "VERSION_ID=\"12\"\nID=debian\n");
    const MachineFacts facts(tree_.root());
    EXPECT_EQ(facts.cpuBrand(), "Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");
    EXPECT_EQ(facts.architecture(), "x86_64");
    EXPECT_EQ(facts.hostName(), "studio");
    // PRETTY_NAME stands first in the file but doesn't begin with "NAME=", so it must not be taken
    // for NAME.
    EXPECT_EQ(facts.osName(), "Debian GNU/Linux");
    EXPECT_EQ(facts.osVersion(), "12");

    test::FixtureTree arm;
    arm.write("/proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n\nHardware\t: BCM2835\n");
    arm.write("/usr/lib/os-release", "NAME=Fedora\nVERSION_ID=40\n");
    EXPECT_EQ(MachineFacts(arm.root()).cpuBrand(), "BCM2835");
    EXPECT_EQ(MachineFacts(arm.root()).osVersion(), "40") << "os-release falls back to /usr/lib";
    // The tree has no host name file, and the test computer's own name must not slip in.
    EXPECT_EQ(MachineFacts(arm.root()).hostName(), "");
}

TEST_F(MachineFactsTest, ComputerNameIsThePrettyHostNameElseTheHostName) {
    tree_.write("/proc/sys/kernel/hostname", "studio.example.org\n");
    const MachineFacts facts(tree_.root());
    EXPECT_EQ(facts.computerName(), "studio") << "no machine-info";

    struct Case {
        const char* machineInfo;
        const char* expected;
    };
    // The first three rows cover quoting: an apostrophe inside double quotes, double quotes inside
    // single ones, and backslash escapes. The last three give no usable name, being empty, blank
    // or commented out, and fall back to the host name.
    const Case cases[] = {
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=\"Lena's Studio\"\n", "Lena's Studio"},
        {"PRETTY_HOSTNAME='Büro \"Nord\"'\n", "Büro \"Nord\""},
        {"PRETTY_HOSTNAME=\"Say \\\"hi\\\" \\\\ there\"\n", "Say \"hi\" \\ there"},
        {"PRETTY_HOSTNAME=Plain\n", "Plain"},
        {"PRETTY_HOSTNAME=\n", "studio"},
        {"PRETTY_HOSTNAME=\"  \"\n", "studio"},
        {"# PRETTY_HOSTNAME=Commented\nICON_NAME=computer\n", "studio"},
    };
    // One facts object serves all the rows although the file changes under it, which works because
    // each call reads anew.
    for (const Case& c : cases) {
        tree_.write("/etc/machine-info", c.machineInfo);
        EXPECT_EQ(facts.computerName(), c.expected) << c.machineInfo;
    }
}

TEST_F(MachineFactsTest, TheProcessWideRootIsSettable) {
    writeDmi("product_name", "Fixture Book");
    MachineFacts::setCurrentRoot(tree_.root());
    EXPECT_EQ(MachineFacts::current().modelIdentifier(), "Fixture Book");
    // The root is shared by the whole process. Left set, it would point later users of current()
    // at a tree that goes away with this test.
    MachineFacts::setCurrentRoot("");
    EXPECT_EQ(MachineFacts::current().root(), "/");
}

TEST_F(MachineFactsTest, UserAndBundleComment) {
    EXPECT_EQ(MachineFacts::userId(), getuid());
    EXPECT_FALSE(MachineFacts::userName().empty());
    tree_.makeFolder("/Orvo.bundle");
    const std::string bundle = tree_.path("/Orvo.bundle");
    // Asked before the attribute is set, to show that a missing comment is absent and not empty.
    EXPECT_FALSE(MachineFacts::bundleComment(bundle));
    const std::string comment = "Built for the lab";
    // The length leaves out the closing NUL, so the value read back must match without one. Some
    // file systems refuse user attributes, hence the skip.
    if (setxattr(bundle.c_str(), "user.xdg.comment", comment.data(), comment.size(), 0) != 0) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    EXPECT_EQ(MachineFacts::bundleComment(bundle), comment);
}

TEST(PlatformVersionTest, IsTheBuildsVersionUnlessOverridden) {
    EXPECT_EQ(PlatformVersion::current(), (PlatformVersion::Version{26, 0, 0}));
    EXPECT_EQ(PlatformVersion::code(), 2600);
    PlatformVersion::setOverride(PlatformVersion::Version{10, 15, 7});
    // Both expected codes fit major times 100 plus minor: 26.0 gives 2600 and 10.15 gives 1015,
    // with the last number left out.
    EXPECT_EQ(PlatformVersion::code(), 1015);
    EXPECT_EQ(PlatformVersion::string(), "10.15.7");
    // Clearing the override brings the build's own version back, for the next line and for later
    // tests in the process.
    PlatformVersion::setOverride(std::nullopt);
    EXPECT_EQ(PlatformVersion::string(), "26.0.0");
    // Numbers missing from the text count as zero, and text that is no number gives a default
    // Version.
    EXPECT_EQ(PlatformVersion::parse("14"), (PlatformVersion::Version{14, 0, 0}));
    EXPECT_EQ(PlatformVersion::parse("x"), (PlatformVersion::Version{}));
}

} // namespace
} // namespace sys
