/*
 * Tests the text parsing with tables of names and identifiers, the DMI reading on a small
 * directory tree, and the cached getters on whatever machine runs the tests. That machine is
 * unknown, so the last test checks that answers repeat and does not expect a particular family.
 */
#include "engine/effects/LTDeviceDetector.h"

#include "platform/system/MachineFacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

TEST(LTDeviceDetector, FamilyFromMachineName) {
    // The bracketed name and "Mac" match only in the partial pass. "ThinkPad" matches nothing and
    // shows the raw 9, which currentDeviceModel would turn into 1.
    struct Case {
        const char* name;
        int64_t family;
    } cases[] = {
        {"iMac", 0},    {"MacBook Pro", 1}, {"MacBook Air", 2},           {"Mac mini", 3}, {"Mac Studio", 5},
        {"MacBook", 6}, {"iMac Pro", 7},    {"MacBook Pro (16-inch)", 1}, {"Mac", 0},      {"ThinkPad", 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTDeviceDetector::familyForMachineName(c.name), c.family) << c.name;
    }
}

TEST(LTDeviceDetector, NumbersFromModelIdentifier) {
    // "Mac-Pro-7,1" is where the two parsers differ: modelVersionOf skips the minus and gives 7,
    // majorMinorOf takes it as a sign and gives -7.
    struct Case {
        const char* identifier;
        int64_t version, major, minor;
    } cases[] = {
        {"MacBookPro15,1", 15, 15, 1}, {"Mac14,2", 14, 14, 2},    {"MacBookAir8,1", 8, 8, 1}, {"", 0, 0, 0},
        {"Macmini", 0, 0, 0},          {"Mac-Pro-7,1", 7, -7, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LTDeviceDetector::modelVersionOf(c.identifier), c.version) << c.identifier;
        // Zeroed for each case, since majorMinorOf leaves both untouched when the identifier holds
        // no number.
        int64_t major = 0;
        int64_t minor = 0;
        LTDeviceDetector::majorMinorOf(c.identifier, major, minor);
        EXPECT_EQ(major, c.major) << c.identifier;
        EXPECT_EQ(minor, c.minor) << c.identifier;
    }
}

TEST(LTDeviceDetector, SecurityChipByFamilyAndModel) {
    EXPECT_TRUE(LTDeviceDetector::hasT2SecurityChip(1, 14, 3));
    EXPECT_FALSE(LTDeviceDetector::hasT2SecurityChip(1, 14, 2));
    EXPECT_TRUE(LTDeviceDetector::hasT2SecurityChip(1, 15, 1));
    EXPECT_TRUE(LTDeviceDetector::hasT2SecurityChip(2, 8, 1));
    EXPECT_FALSE(LTDeviceDetector::hasT2SecurityChip(2, 7, 9));
    EXPECT_TRUE(LTDeviceDetector::hasT2SecurityChip(3, 8, 0));
    EXPECT_FALSE(LTDeviceDetector::hasT2SecurityChip(0, 20, 1));
}

TEST(LTDeviceDetector, ReadsDmiFieldsAndFallsBack) {
    // The process id in the name keeps test runs at the same time out of each other's tree.
    const auto root = std::filesystem::temp_directory_path() / ("orvo-dmi-" + std::to_string(::getpid()));
    const auto dir = root / "sys/class/dmi/id";
    std::filesystem::create_directories(dir);
    const sys::MachineFacts facts(root.string());
    // The directory exists but holds no fields yet: the name takes the fallback while the
    // identifier stays empty.
    LTDeviceDetector::Machine empty = LTDeviceDetector::readMachine(facts);
    EXPECT_EQ(empty.machineName, "Mac");
    EXPECT_EQ(empty.modelIdentifier, "");

    // Each temporary stream closes at the end of its statement, so the text is in the file before
    // it is read. The values are expected back without the newline.
    std::ofstream(dir / "product_family") << "MacBook Pro\n";
    std::ofstream(dir / "product_name") << "MacBookPro15,1\n";
    LTDeviceDetector::Machine m = LTDeviceDetector::readMachine(facts);
    EXPECT_EQ(m.machineName, "MacBook Pro");
    EXPECT_EQ(m.modelIdentifier, "MacBookPro15,1");
    std::filesystem::remove_all(root);
}

TEST(LTDeviceDetector, CachedAnswersAreStable) {
    const int64_t family = LTDeviceDetector::currentDeviceModel();
    EXPECT_NE(family, 9) << "no match is reported as a MacBook Pro";
    EXPECT_EQ(LTDeviceDetector::currentDeviceModel(), family);
    EXPECT_EQ(LTDeviceDetector::hasT2SecurityChip(), LTDeviceDetector::hasT2SecurityChip());

    // The machine's family is cached by now, so this shows that an override wins over the cache
    // and that clearing it brings the cached answer back.
    LTDeviceDetector::setOverride(LTDeviceDetector::kMacBookAir, 8);
    EXPECT_EQ(LTDeviceDetector::currentDeviceModel(), LTDeviceDetector::kMacBookAir);
    EXPECT_EQ(LTDeviceDetector::modelVersion(), 8);
    LTDeviceDetector::clearOverride();
    EXPECT_EQ(LTDeviceDetector::currentDeviceModel(), family);
}

} // namespace
