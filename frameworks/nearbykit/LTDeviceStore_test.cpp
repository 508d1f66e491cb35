/*
 * Checks the order, saving and notices of the device store, and the rule that device records are
 * equal by name alone. The store and the fixture's defaults_ open the same suite, so a test can
 * read what was saved without asking the store. The fixture's observers also read the saved list
 * while a notice is being delivered, which shows whether the save came before or after it.
 * Relaunches are played by building a second store on the same suite.
 */
#include "frameworks/nearbykit/LTDeviceStore.h"

#include "frameworks/nearbykit/LTRemoteDevice.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kSuite = "com.lumentide.NearbyKitTests";

// What the store wrote, read the way another launch would.
std::vector<std::string> archivedPeers(fnd::UserDefaults& defaults) {
    std::optional<fnd::Data> data = defaults.dataForKey(kConnectedDevices);
    // Nothing saved and an unreadable archive both give an empty list here, so an empty result
    // alone does not tell which it was.
    if (!data) {
        return {};
    }
    fnd::Expected<fnd::Value> root = fnd::KeyedArchive::unarchivedValue(*data);
    std::vector<std::string> peers;
    if (root && root->asArray()) {
        for (const fnd::Value& entry : *root->asArray()) {
            // The placeholder keeps a wrongly typed entry visible, so that a comparison fails
            // instead of the entry dropping out.
            peers.push_back(entry.stringValue("<not a string>"));
        }
    }
    return peers;
}

// One notice as its observer saw it; the object is an address for comparing with the store's.
struct Posted {
    std::string name;
    const void* object;
    std::string peer;
    // The list as saved when the notice went out.
    std::vector<std::string> savedThen;
};

class LTDeviceStoreTest : public ::testing::Test {
protected:
    // Observes both names before a test builds its store, so that no notice of that store is
    // missed.
    LTDeviceStoreTest() {
        for (const char* name : {kDeviceStoreDidAddDevice, kDeviceStoreDidRemoveDevice}) {
            observations_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, nullptr, [this](const fnd::NotificationCenter::Notification& note) {
                    // Adds and removals carry the peer ID under different keys, so the key follows
                    // from the notice's name.
                    const char* key =
                        note.name == kDeviceStoreDidAddDevice ? kDeviceStoreAddedDevice : kDeviceStoreRemovedDevice;
                    posted_.push_back(
                        {note.name, note.object, note.userInfo[key].stringValue(), archivedPeers(defaults_)});
                }));
        }
    }

    // The default version differs from "1.5", so a record rebuilt by the store can be told from
    // the one handed in.
    static std::shared_ptr<LTDevice> device(const std::string& peer, const std::string& version = "2.4") {
        return LTDevice::deviceWithDisplayName(peer, version);
    }

    // Declared before defaults_, so that the temporary home is in place when the suite is opened.
    fnd::test::TemporaryHome home_{"orvo-nearby-store"};
    fnd::UserDefaults defaults_{kSuite};
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    std::vector<Posted> posted_;
};

TEST(LTDeviceTest, RecordsAreEqualByDisplayNameAlone) {
    auto phone = LTDevice::deviceWithDisplayName("Mia's phone", "2.0");
    // Version, bundle ID, port and even the class differ from the first record; only the name is
    // the same.
    auto sameNameOtherFacts = std::make_shared<LTRemoteDevice>("Mia's phone", "3.1");
    sameNameOtherFacts->setAppBundleId("com.example.remote");
    sameNameOtherFacts->setPort(5353);
    EXPECT_TRUE(phone->isEqual(*sameNameOtherFacts));
    EXPECT_TRUE(*sameNameOtherFacts == *phone);
    EXPECT_FALSE(phone->isEqual(*LTDevice::deviceWithDisplayName("mia's phone", "2.0"))) << "case counts";
    EXPECT_TRUE(phone->isEqual(*LTDevice::deviceWithDisplayName("Mia's phone", "2.0", std::string("a.suite"))));

    EXPECT_EQ(phone->description(), "Device Mia's phone");
    EXPECT_EQ(phone->displayName(), "Mia's phone");
    EXPECT_FALSE(phone->isExpired());
    EXPECT_EQ(phone->port(), 0);
    EXPECT_EQ(sameNameOtherFacts->socketHandle(), -1);
    EXPECT_EQ(sameNameOtherFacts->deviceState(), LTRemoteDevice::State::Idle);
}

TEST_F(LTDeviceStoreTest, AddingPutsTheNewestFirstAndReAddingMovesItWithoutADuplicate) {
    LTDeviceStore store(kSuite);
    store.addDevice(device("Pixel"));
    store.addDevice(device("Studio iPad"));
    // The same device under another version is the same device.
    store.addDevice(std::make_shared<LTRemoteDevice>("Pixel", "9.9"));

    EXPECT_EQ(store.devices(), (std::vector<std::string>{"Pixel", "Studio iPad"}));
    EXPECT_EQ(archivedPeers(defaults_), store.devices());
    ASSERT_EQ(posted_.size(), 3u);
    // Adding a known device again posts like a first add: three calls, three notices, though only
    // two devices are stored.
    for (const Posted& post : posted_) {
        EXPECT_EQ(post.name, kDeviceStoreDidAddDevice);
        EXPECT_EQ(post.object, &store);
    }
    EXPECT_EQ(posted_[2].peer, "Pixel");
    // Posted before the save: observers of an add still find the list as it was.
    EXPECT_EQ(posted_[2].savedThen, (std::vector<std::string>{"Studio iPad", "Pixel"}));

    // After the move "Pixel" is at 0 and "Studio iPad" at 1.
    EXPECT_EQ(store.indexOfDevice(*device("Studio iPad")), 1);
    EXPECT_EQ(store.indexOfDevice(*device("Galaxy")), LTDeviceStore::kNotFound);
    // Asked with a third version, neither the 2.4 nor the 9.9 it was added with, to show that the
    // lookup ignores it.
    EXPECT_TRUE(store.containsDevice(*device("Pixel", "1.0")));
    // Reads the rebuilt records, so it also checks that they follow the order of the IDs.
    EXPECT_EQ(store.deviceAtIndex(1)->peerID(), "Studio iPad");
}

TEST_F(LTDeviceStoreTest, RemovingSavesBeforePostingAndPostsEvenForAStranger) {
    LTDeviceStore store(kSuite);
    store.addDevice(device("Pixel"));
    store.addDevice(device("Studio iPad"));
    // Drops the two add notices, so that indices 0 and 1 below are the two removals.
    posted_.clear();

    store.removeDevice(device("Pixel"));
    store.removeDevice(device("Never paired"));

    EXPECT_EQ(store.devices(), (std::vector<std::string>{"Studio iPad"}));
    ASSERT_EQ(posted_.size(), 2u);
    EXPECT_EQ(posted_[0].name, kDeviceStoreDidRemoveDevice);
    EXPECT_EQ(posted_[0].peer, "Pixel");
    // "Pixel" is already missing from the saved list, which proves that the save came before the
    // post.
    EXPECT_EQ(posted_[0].savedThen, (std::vector<std::string>{"Studio iPad"}));
    EXPECT_EQ(posted_[1].peer, "Never paired");
    EXPECT_EQ(posted_[1].savedThen, (std::vector<std::string>{"Studio iPad"}));
}

TEST_F(LTDeviceStoreTest, ARelaunchRebuildsRecordsWithTheCompatibilityVersion) {
    {
        // The inner block destroys this store before the next is built, so the second can know the
        // devices only from the defaults.
        LTDeviceStore first(kSuite);
        first.addDevice(device("Pixel", "3.2.1"));
        first.addDevice(device("Studio iPad", "0.9"));
    }
    LTDeviceStore relaunched(kSuite);
    ASSERT_EQ(relaunched.storedDevices().size(), 2u);
    EXPECT_EQ(relaunched.storedDevices()[0]->peerID(), "Studio iPad");
    EXPECT_EQ(relaunched.storedDevices()[1]->peerID(), "Pixel");
    for (const auto& record : relaunched.storedDevices()) {
        // 3.2.1 and 0.9 both come back as 1.5, because the archive holds names without versions.
        EXPECT_EQ(record->version(), "1.5");
    }

    posted_.clear();
    relaunched.cleanupAllDevices();
    EXPECT_TRUE(relaunched.storedDevices().empty());
    EXPECT_TRUE(archivedPeers(defaults_).empty());
    EXPECT_TRUE(posted_.empty()) << "clearing all posts nothing";
}

TEST_F(LTDeviceStoreTest, ADamagedValueReadsAsNoDevicesAndIsLeftAlone) {
    const fnd::Data notAnArchive{'b', 'p', 'l', 'i', 's', 't'};
    struct Case {
        const char* what;
        fnd::Value stored;
    };
    // The cases follow the checks of the loading code: not data, not an archive, an archive whose
    // root is no list, and a list with an entry that is no string. In the last one the valid
    // "Pixel" before the number must not survive either.
    const Case cases[] = {
        {"a string instead of data", fnd::Value("Pixel")},
        {"data that is no archive", fnd::Value(notAnArchive)},
        {"an archived dictionary", fnd::Value(*fnd::KeyedArchive::archivedData(fnd::Value{{"Pixel", 1}}))},
        {"an archived list with a number",
         fnd::Value(*fnd::KeyedArchive::archivedData(fnd::Value(fnd::Array{fnd::Value("Pixel"), fnd::Value(7)})))},
    };
    for (const Case& c : cases) {
        // The value and the log capture must both be in place before the store is built, because
        // the constructor does the loading.
        defaults_.setObject(kConnectedDevices, c.stored);
        fnd::LogCapture log;
        LTDeviceStore store(kSuite);
        EXPECT_TRUE(store.devices().empty()) << c.what;
        EXPECT_FALSE(log.entries().empty()) << c.what;
        // Loading writes nothing back, so the damaged value is still there unchanged.
        EXPECT_EQ(defaults_.object(kConnectedDevices), c.stored) << c.what;
    }
}

} // namespace
