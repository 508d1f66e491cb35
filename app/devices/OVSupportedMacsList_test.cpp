/*
 * Checks the family table's matching rules and then how detection uses the table's records. The
 * second test hands one list to a detecter, so a record named by detection can be compared with
 * the list's own. It also feeds made-up firmware files to the system layer through a process-wide
 * root.
 */
#include "app/devices/OVSupportedMacsList.h"

#include "app/devices/OVDeviceDetecter.h"
#include "platform/system/MachineFacts.h"
#include "platform/system/testsupport/FixtureTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(OVSupportedMacsListTest, MachineNamesMapOntoFamilies) {
    OVSupportedMacsList list;
    struct Case {
        const char* machineName;
        int64_t deviceId;
    };
    // "Mac" is part of "iMac", and an empty name is part of every name, so both end at index 0.
    // "ThinkPad X1" matches in neither direction and falls back to index 1.
    const std::vector<Case> cases = {
        {"Mac Studio", 6}, {"Mac", 0},         {"MacBook Air", 2}, {"MacBook", 5},
        {"Mac mini", 3},   {"ThinkPad X1", 1}, {"iMac Pro", 0},    {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.deviceForModelName(c.machineName)->deviceId(), c.deviceId) << c.machineName;
    }
    // Display names hold spaces, so a model identifier only ever contains the bare "MacBook".
    EXPECT_EQ(list.deviceNameForModel("MacBookPro14,1"), "MacBook");
    // "Mac14,2" contains no family name in full, so this is the fallback and not a match.
    EXPECT_EQ(list.deviceNameForModel("Mac14,2"), "MacBook Pro");
    EXPECT_EQ(list.deviceNameForModel("Mac mini (2018)"), "Mac mini");
    EXPECT_EQ(list.customizationDeviceNameForModel("MacBookPro11,3"), "MacBookPro11,3");
    EXPECT_EQ(list.customizationDeviceNameForModel("MacBookPro16,1"), "MacBookPro");
    EXPECT_EQ(list.customizationDeviceNameForModel("Mac14,2"), "MacBookPro");
    EXPECT_EQ(list.customizationDeviceNameForModel("Macmini9,1"), "Macmini");
    ASSERT_EQ(list.supportedDeviceList().size(), 7u);
    EXPECT_EQ(list.supportedDeviceList()[4]->deviceId(), 4);
}

TEST(OVSupportedMacsListTest, DetectionNamesTheSharedRecordAndTellsLaptops) {
    auto list = std::make_shared<OVSupportedMacsList>();
    OVDeviceDetecter detecter(list);
    auto device = detecter.deviceFor("MacBookAir10,1", "MacBook Air");
    // Compares pointers, so an equal copy of the record would fail.
    EXPECT_EQ(device, list->supportedDeviceList()[2]) << "the table's own record, named in place";
    EXPECT_EQ(device->deviceName(), "MacBook Air");
    EXPECT_EQ(device->modelName(), "MacBookAir10,1");
    EXPECT_TRUE(OVDeviceDetecter::isLaptopModel("MacBookAir10,1"));
    EXPECT_FALSE(OVDeviceDetecter::isLaptopModel("Mac14,2"));

    // Detection reads the system layer's facts: the firmware's DMI product name and family.
    sys::test::FixtureTree tree;
    // The file ends in a newline, which must be gone from the model name checked below.
    tree.write("/sys/class/dmi/id/product_name", "MacBookPro16,1\n");
    tree.write("/sys/class/dmi/id/product_family", "MacBook Pro\n");
    sys::MachineFacts::setCurrentRoot(tree.root());
    std::shared_ptr<OVMacDevice> detected;
    // The result is checked right after the call, so the callback has to run before detectDevice
    // returns.
    detecter.detectDevice([&](std::shared_ptr<OVMacDevice> d) { detected = std::move(d); });
    // Set again before ASSERT_TRUE, which leaves the test on failure and would skip a later reset.
    sys::MachineFacts::setCurrentRoot("");
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->deviceId(), 1);
    EXPECT_EQ(detected->modelName(), "MacBookPro16,1");
    // Delivering the device does not end the detection; only the cancel below clears the state.
    EXPECT_TRUE(detecter.isDeviceDetectionInProgress());
    detecter.cancelDetection();
    EXPECT_FALSE(detecter.isDeviceDetectionInProgress());
}

} // namespace
