/*
 * Checks the machine facts, the order of the serial number's sources and the platform version
 * against controlled input. A FactsRoot points the process-wide facts at a fixture tree, and a
 * PlatformVersionOverride replaces the version; both undo this in their destructors, so a test
 * keeps them as locals for as long as it reads. Facts are computed on every call, which lets a
 * test add a file or a default midway and see the next answer change. Some tests also install the
 * settings sources to check that the device-information dictionary agrees.
 */
#include "app/core/OVSettingsSources.h"
#include "app/core/SystemInformation.h"
#include "app/core/testsupport/CoreTestHome.h"

#include "app/settings/OVConstants.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/SecretStore.h"
#include "platform/security/SecurityStatus.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/PlatformVersion.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

// In the form hexDigitsOf produces, lower case without dashes, so that it can be compared with
// normalised text directly.
constexpr const char* kRawMachineId = "4f1c2d3e5a6b47c8990a1b2c3d4e5f60";

// Every reader of the process reads the fixture tree while the object lives.
class FactsRoot {
public:
    // The tree is a member and therefore exists before this body runs. On destruction the root is
    // reset first and the tree goes afterwards, so readers are not left pointing at a tree that is
    // gone.
    FactsRoot() { sys::MachineFacts::setCurrentRoot(tree_.root()); }
    ~FactsRoot() { sys::MachineFacts::setCurrentRoot(""); }
    FactsRoot(const FactsRoot&) = delete;
    FactsRoot& operator=(const FactsRoot&) = delete;

    void write(const std::string& relative, const std::string& contents) const { tree_.write(relative, contents); }

private:
    sys::test::FixtureTree tree_{"orvo-core-facts"};
};

// Replaces the platform version for the whole process while the object lives; clearing the
// override brings the build's own version back.
class PlatformVersionOverride {
public:
    explicit PlatformVersionOverride(sys::PlatformVersion::Version version) {
        sys::PlatformVersion::setOverride(version);
    }
    ~PlatformVersionOverride() { sys::PlatformVersion::setOverride(std::nullopt); }
    PlatformVersionOverride(const PlatformVersionOverride&) = delete;
    PlatformVersionOverride& operator=(const PlatformVersionOverride&) = delete;
};

// Lower case without dashes, so that an identifier is recognised whatever form it was printed in.
std::string hexDigitsOf(std::string text) {
    std::erase(text, '-');
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(SystemInformation, ModelNameAndSerialComeFromTheFactsRoot) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::string>> files;
        const char* model;
        const char* machineName;
        const char* serial;
    };
    // The files end in a newline, or in a NUL byte for the device tree, and the expected values
    // have neither. In the second case all three DMI texts are filler, so model and name come from
    // the device tree while the serial, which has no such substitute, stays empty.
    const Case cases[] = {
        {"DMI tables",
         {{"/sys/class/dmi/id/product_name", "Studio X1\n"},
          {"/sys/class/dmi/id/product_family", "Studio\n"},
          {"/sys/class/dmi/id/product_serial", "SN-0042\n"}},
         "Studio X1",
         "Studio",
         "SN-0042"},
        {"filler texts name nothing; the device tree answers",
         {{"/sys/class/dmi/id/product_name", "To Be Filled By O.E.M.\n"},
          {"/sys/class/dmi/id/product_family", "Default string\n"},
          {"/sys/class/dmi/id/product_serial", "System Serial Number\n"},
          {"/proc/device-tree/model", std::string("Pi Board 5", 10) + '\0'}},
         "Pi Board 5",
         "Pi Board 5",
         ""},
        {"nothing readable", {}, "", "Mac", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new tree for each case, so that no file of an earlier one can answer.
        FactsRoot root;
        for (const auto& [path, contents] : c.files) {
            root.write(path, contents);
        }
        EXPECT_EQ(currentMacModelIdentifier(), c.model);
        EXPECT_EQ(currentHardwareModel(), c.model);
        EXPECT_EQ(currentMacMachineName(), c.machineName);
        // Filled beforehand to prove that an unreadable serial clears the string rather than
        // leaving the old text.
        std::string serial = "left over";
        copyPlatformSerialNumber(&serial);
        EXPECT_EQ(serial, c.serial);
        // Must simply return, since a null pointer is accepted and ignored.
        copyPlatformSerialNumber(nullptr);
    }
}

TEST(SystemInformation, SerialNumberFallsBackToTheStoredIdentifierThenThePlatformUUIDNeverTheMachineId) {
    core::test::CoreTestHome home;
    FactsRoot root;
    // Only the machine identifier exists at first, so the serial number has to fall through to the
    // hashed UUID. The better sources are added one by one below.
    root.write("/etc/machine-id", std::string(kRawMachineId) + "\n");
    // Opened before the first lookup, so that the check at the end covers the messages of every
    // step.
    fnd::LogCapture log;

    const std::string uuid = macSerialNumber();
    EXPECT_EQ(uuid, currentPlatformUUID());
    // 32 hexadecimal digits and 4 dashes.
    ASSERT_EQ(uuid.size(), 36u) << uuid;
    EXPECT_EQ(uuid.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << uuid;
    // Compared without dashes and case, as a merely reformatted machine identifier would otherwise
    // look different and pass.
    EXPECT_NE(hexDigitsOf(uuid), kRawMachineId);
    EXPECT_EQ(macSerialNumber(), uuid) << "stable";

    // The device-information dictionary carries the same value.
    OVSettingsSources::install();
    EXPECT_EQ(OVConstants::deviceInfoDictionary().at("MacSerialNumber"), fnd::Value(uuid));

    // A stored identifier comes before the platform UUID, the firmware's serial before both.
    fnd::UserDefaults::standardUserDefaults()->setString("MacSerialId", "C02XYZ");
    EXPECT_EQ(macSerialNumber(), "C02XYZ");
    // The stored "C02XYZ" is still there, so this answer shows precedence and not just a missing
    // alternative.
    root.write("/sys/class/dmi/id/product_serial", "SN-0042\n");
    EXPECT_EQ(macSerialNumber(), "SN-0042");

    // The machine identifier is searched for in normalised text, the firmware's serial exactly as
    // written; neither may appear in a message.
    for (const fnd::LogCapture::Entry& entry : log.entries()) {
        EXPECT_EQ(hexDigitsOf(entry.message).find(kRawMachineId), std::string::npos) << entry.message;
        EXPECT_EQ(entry.message.find("SN-0042"), std::string::npos) << entry.message;
    }
}

TEST(SystemInformation, WithoutAnyIdentifierTheSerialNumberIsEmpty) {
    core::test::CoreTestHome home;
    FactsRoot root;
    // The tree has no files and nothing was stored, so each step of the fallback comes up empty
    // and the result is an empty string, not an error.
    EXPECT_EQ(currentPlatformUUID(), "");
    EXPECT_EQ(macSerialNumber(), "");
}

TEST(SystemInformation, VersionIsThePlatformVersionNotTheDistributions) {
    core::test::CoreTestHome home;
    FactsRoot root;
    // A version that differs from the expected one, so that reading the distribution's file would
    // be noticed.
    root.write("/etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");

    const OperatingSystemVersion version = currentOperatingSystemVersion();
    EXPECT_EQ(version.major, 26);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.patch, 0);
    EXPECT_EQ(currentOSVersionCode(), 2600);

    // 15 × 100 + 2 gives 1502; the patch number 1 does not enter the code and is visible only in
    // the separate fields.
    PlatformVersionOverride older({15, 2, 1});
    EXPECT_EQ(currentOSVersionCode(), 1502);
    OVSettingsSources::install();
    const OVSettingsEnvironment::OperatingSystemVersion settings =
        OVSettingsEnvironment::current().operatingSystemVersion();
    EXPECT_EQ(settings.major, 15);
    EXPECT_EQ(settings.minor, 2);
    EXPECT_EQ(settings.patch, 1);
    EXPECT_EQ(OVConstants::deviceInfoDictionary().at("OSVersion"), fnd::Value(1502));
}

} // namespace

TEST(SystemInformation, TheStoredSerialIdentifierIsCopiedFromTheSecretStoreIntoTheDefaults) {
    core::test::CoreTestHome home;
    // Neither the defaults nor the secret store has the identifier yet, which gives no value
    // rather than an empty string.
    EXPECT_FALSE(storedMacSerialIdentifier().has_value());

    sec::SecretItem item;
    // The lookup asks for this text as both service and account, so an item with only one of them
    // set would not be found.
    item.service = item.account = "MacSerialId";
    item.accessibility = sec::Accessibility::Always;
    item.data = {'C', '0', '2', 'X'};
    ASSERT_EQ(sec::SecretStore::shared()->add(item), sec::kSecSuccess);
    EXPECT_EQ(storedMacSerialIdentifier(), "C02X");
    EXPECT_EQ(fnd::UserDefaults::standardUserDefaults()->stringForKey("MacSerialId"), "C02X");

    // The defaults answer from now on, and the item itself is left as it was.
    ASSERT_EQ(sec::SecretStore::shared()->remove({"MacSerialId", "MacSerialId", std::nullopt}), sec::kSecSuccess);
    EXPECT_EQ(storedMacSerialIdentifier(), "C02X");
}
