/*
 * Checks how the balance monitor tells a shift from a harmless change, when it asks the user, and
 * which route it takes to centre a device. The fixture fills the service's Services with lambdas
 * that read and write its own fields, so a test can change a device, the launch type or the
 * version after the service is built and the next call sees it. A test usually launches a service,
 * posts a shift, switch or fix-change notification, then compares the recorded calls with what the
 * user defaults hold. The results are read straight after a post, so the reaction has to finish
 * within it.
 */
#include "app/volume/OVBalanceMonitorService.h"

#include "app/settings/testsupport/TemporaryHome.h"
#include "app/volume/OVVolumeEnvironment.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// These ids need only differ from each other and from 0, which stands for no virtual device. The
// virtual device is absent from the listed devices and the scripted balances, so no test depends
// on reading its balance.
constexpr hal::ObjectID kSpeakers = 10;
constexpr hal::ObjectID kDac = 20;
constexpr hal::ObjectID kVirtual = 99;

// Devices, the director's leveller, the alerts and the browser, all scripted; time on a manual clock.
class OVBalanceMonitorServiceTest : public testing::Test {
protected:
    void SetUp() override { installAlerts(); }
    // The installed alerts capture this fixture, so they must be dropped before it is destroyed.
    void TearDown() override { OVVolumeEnvironment::reset(); }
    void installAlerts() {
        // The argument is whether the fix is already on: false goes with an offer to turn it on,
        // true with an offer to turn it off.
        OVVolumeEnvironment::setShowBalanceShiftAlert([this](bool fixOn) {
            shiftAlerts.push_back(fixOn);
            return next(answers);
        });
        OVVolumeEnvironment::setShowBalanceShiftUpdateDriverAlert([this](bool fromSettings) {
            updateAlerts.push_back(fromSettings);
            return next(answers);
        });
    }
    OVBalanceMonitorService::Services services() {
        OVBalanceMonitorService::Services s;
        s.activeDeviceId = [this] { return active; };
        s.orvoDeviceId = [this] { return virtualDevice; };
        s.defaultOutputDevice = [this] { return defaultOutput; };
        // Only an id in the unreadable set gives an empty answer. An id without a scripted balance
        // gets 0 from the map, which counts as a successful read far from the centre.
        s.balanceOfDevice = [this](hal::ObjectID device) -> std::optional<float> {
            if (unreadable.count(device)) {
                return std::nullopt;
            }
            return balances[device];
        };
        s.devices = [this] { return listed; };
        // An id without a scripted type reads as 0, the internal speaker, so a test that adds a
        // device must also set its type if the match matters.
        s.outputTypeOfDevice = [this](hal::ObjectID device) { return types[device]; };
        s.resetBalanceToCenter =
            [this]() -> std::optional<std::function<void(hal::ObjectID, std::function<void(bool)>)>> {
            // Looked up on each request, so a test can take the device monitor away or bring it
            // back between two steps of the same service.
            if (!hasMonitor) {
                return std::nullopt;
            }
            return [this](hal::ObjectID device, std::function<void(bool)> completion) {
                monitorResets.push_back(device);
                // The balance moves before the completion runs, so a completion that reads the
                // device back finds 0.5. Both happen inside the call, which lets tests check the
                // outcome without running a loop.
                balances[device] = 0.5f;
                completion(true);
            };
        };
        s.hasBalanceFixProperty = [this] { return hasFix; };
        s.notifyDriverOnBalanceIssueStatus = [this] {
            // Stores the setting as it stands at the moment the driver is told. A service that
            // told the driver before writing the new value would leave the old one here and fail
            // the comparison.
            driverFixStates.push_back(defaults()->boolForKey("IsBalanceIssueExist"));
        };
        s.recordInstalledDriverVersion = [this] { ++driverVersionsRecorded; };
        s.resetLevellerBalance = [this] { ++levellerResets; };
        s.launchType = [this] { return launchType; };
        s.applicationShortVersion = [this] { return version; };
        s.localizationLanguageCode = [] { return "de"s; };
        s.openURL = [this](const std::string& url) { opened.push_back(url); };
        // Time moves only through the manual clock, counted in seconds from a fixed start, so the
        // one-day pause can be tested to the second.
        s.now = [this] { return fnd::Date::fromUnixTime(1.7e9 + clock.now()); };
        return s;
    }
    // Button 0 accepts the offer and 1 is "Cancel". With the script used up the answer is 1, so an
    // alert a test did not plan for changes no setting and opens no page.
    static int64_t next(std::deque<int64_t>& answers) {
        const int64_t answer = answers.empty() ? 1 : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    static std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }
    // A missing entry and an empty one look the same here, which suits tests that only ask whether
    // a device is remembered.
    fnd::Dictionary cache() {
        return defaults()->dictionaryForKey("cachedDeviceInfoOnBalanceShift").value_or(fnd::Dictionary{});
    }
    void launch(OVBalanceMonitorService& service) {
        bool completed = false;
        // The completion writes to a local variable by reference, so the launch step must call it
        // before returning.
        service.applicationDidFinishLaunching({}, [&] { completed = true; });
        EXPECT_TRUE(completed);
    }
    static void shift(hal::ObjectID device, double balance) {
        fnd::NotificationCenter::defaultCenter().post(
            "OVDeviceBalanceShiftNotification", nullptr,
            fnd::Value{{"DeviceId", static_cast<int64_t>(device)}, {"DeviceBalance", balance}});
    }

    // Declared first, so it is set up before the other members and torn down after them.
    settings::test::TemporaryHome home;
    fnd::ManualClock clock;
    hal::ObjectID active = kSpeakers;
    hal::ObjectID virtualDevice = kVirtual;
    hal::ObjectID defaultOutput = kSpeakers;
    std::map<hal::ObjectID, float> balances{{kSpeakers, 0.5f}, {kDac, 0.5f}};
    std::set<hal::ObjectID> unreadable;
    // The string literal keeps its trailing NUL, giving a nine-character name. The tests look for
    // the plain key "Speakers", so the service has to strip the NUL before it stores or compares
    // names.
    std::vector<std::pair<std::string, hal::ObjectID>> listed{{"Speakers\0"s, kSpeakers}, {"USB DAC", kDac}};
    std::map<hal::ObjectID, int64_t> types{{kSpeakers, 0}, {kDac, 4}};
    bool hasMonitor = true;
    bool hasFix = true;
    int64_t launchType = 1;
    std::string version = "3.0";
    // One queue serves both kinds of alert, in the order they are shown.
    std::deque<int64_t> answers;
    std::vector<hal::ObjectID> monitorResets;
    std::vector<bool> driverFixStates;
    std::vector<bool> shiftAlerts;
    std::vector<bool> updateAlerts;
    std::vector<std::string> opened;
    int levellerResets = 0;
    int driverVersionsRecorded = 0;
};

TEST_F(OVBalanceMonitorServiceTest, AShiftIsAChangeInThousandthsFromARecordedBalanceNearTheCentre) {
    defaults()->setBool("ShowBalannceShiftAlert", false); // every shift is remembered silently
    struct Case {
        float recorded;
        double reported;
        bool shift;
    };
    // Both values are compared as whole thousandths: 0.5004 is still 500 and no change, while 0.55
    // is 550 against 500. The record must lie within 475–525, so 0.6 never yields a shift,
    // whatever is reported. The edge matters because 0.475f is stored slightly below 0.475:
    // cutting off its exact product with 1000 would give 474 and wrongly exclude it.
    for (const Case& c : {Case{0.5f, 0.55, true}, Case{0.5f, 0.5004, false}, Case{0.6f, 0.5, false},
                          Case{0.6f, 0.9, false}, Case{0.475f, 0.5, true}, Case{0.52f, 0.5, true}, // both edges
                          Case{0.525f, 0.5, true}, Case{0.53f, 0.5, false}, Case{0.47f, 0.5, false}}) {
        SCOPED_TRACE(testing::Message() << c.recorded << " -> " << c.reported);
        // An entry left by an earlier case would be centred at launch, and the scripted monitor
        // would then overwrite the balance under test with 0.5.
        defaults()->setObject("cachedDeviceInfoOnBalanceShift", fnd::Value());
        balances[kSpeakers] = c.recorded;
        OVBalanceMonitorService service(services());
        launch(service);
        shift(kSpeakers, 0.9); // a first shift sets the flag whenever the window allows one
        // The flag follows the latest report. With 0.5 recorded, 0.9 raises it and 0.5004 must
        // lower it again.
        shift(kSpeakers, c.reported);
        EXPECT_EQ(service.didActiveDeviceBalanceShift(), c.shift);
        EXPECT_FLOAT_EQ(*service.deviceInitialBalance(), c.recorded); // reports never move the record
    }
    // The watched device's NUL-free name is remembered with its output type and the fix it lacked.
    EXPECT_EQ(cache().size(), 0u); // the last case never shifted
    balances[kSpeakers] = 0.5f;
    OVBalanceMonitorService service(services());
    launch(service);
    shift(kDac, 0.9); // not the watched device
    shift(kSpeakers, 0.5004f);
    EXPECT_TRUE(cache().empty());
    shift(kSpeakers, 0.55);
    EXPECT_EQ(fnd::Value(cache()),
              (fnd::Value{{"Speakers", fnd::Value{{"DeviceProfile", 0}, {"shouldApplyBalanceFix", true}}}}));
    EXPECT_TRUE(shiftAlerts.empty());
}

TEST_F(OVBalanceMonitorServiceTest, ABalanceThatCannotBeReadIsNeverRecordedSoNoReportLooksLikeAShift) {
    // A dying sound server fails every read; the centre it would have answered must not become the record.
    unreadable.insert(kSpeakers);
    OVBalanceMonitorService service(services());
    launch(service);
    EXPECT_FALSE(service.deviceInitialBalance().has_value());
    // Against a centre of 500 thousandths both reports, 900 and 550, would count as shifts, so
    // they show that a missing record is not replaced by an assumed centre.
    shift(kSpeakers, 0.9);
    shift(kSpeakers, 0.55);
    EXPECT_FALSE(service.didActiveDeviceBalanceShift());
    EXPECT_TRUE(cache().empty());
    EXPECT_TRUE(shiftAlerts.empty());
}

TEST_F(OVBalanceMonitorServiceTest, OneAlertADayAndTheOfferedFixTogglesAndCentres) {
    OVBalanceMonitorService service(services());
    launch(service);
    answers = {1}; // Cancel: remembered for a later reset
    shift(kSpeakers, 0.55);
    EXPECT_EQ(shiftAlerts, std::vector<bool>{false}); // "Turn On" offered
    EXPECT_TRUE(service.didActiveDeviceBalanceShift());
    EXPECT_EQ(cache().count("Speakers"), 1u);

    clock.advance(86399);
    shift(kSpeakers, 0.56);
    EXPECT_EQ(shiftAlerts.size(), 1u); // within a day: remembered without an alert

    // This makes exactly 86400 seconds since the first alert, and the pause is over at that
    // moment, not one second later.
    clock.advance(1);
    answers = {0}; // "Turn On"
    shift(kSpeakers, 0.57);
    EXPECT_EQ(shiftAlerts.size(), 2u);
    EXPECT_TRUE(defaults()->boolForKey("IsBalanceIssueExist"));
    EXPECT_EQ(driverFixStates, std::vector<bool>{true});
    EXPECT_EQ(monitorResets, std::vector<hal::ObjectID>{kSpeakers}); // the real device is the default output
    EXPECT_FALSE(service.didActiveDeviceBalanceShift());
    EXPECT_EQ(cache().count("Speakers"), 0u);

    // The next day "Turn Off" is offered and switches it back; with the virtual device playing, the leveller
    // centres and 0.5 is recorded without reading the device.
    clock.advance(86400);
    defaultOutput = kVirtual;
    // The device now reads 0.3, so a record of 0.5 below can only come from the leveller's path
    // and not from a read.
    balances[kSpeakers] = 0.3f;
    answers = {0};
    shift(kSpeakers, 0.45);
    EXPECT_EQ(shiftAlerts.back(), true);
    EXPECT_FALSE(defaults()->boolForKey("IsBalanceIssueExist"));
    EXPECT_EQ(driverFixStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(levellerResets, 1);
    EXPECT_EQ(*service.deviceInitialBalance(), 0.5f);
}

TEST_F(OVBalanceMonitorServiceTest, AShiftIsRecordedAsAlertedOnlyWhenAnAlertWindowWasShown) {
    for (const bool driverHasFix : {true, false}) {
        SCOPED_TRACE(driverHasFix ? "balance-fix alert" : "update-driver alert");
        // The clock stands still between the two passes, so the date stored by the first would
        // silence the alert in the second.
        defaults()->setObject("BalanceShiftAlertShownDate", fnd::Value());
        defaults()->setObject("cachedDeviceInfoOnBalanceShift", fnd::Value());
        hasFix = driverHasFix;
        OVVolumeEnvironment::reset();
        OVBalanceMonitorService service(services());
        launch(service);

        // No alert installed: the answer is "Cancel", so the device is remembered, but nobody was asked.
        shift(kSpeakers, 0.55);
        EXPECT_TRUE(defaults()->object("BalanceShiftAlertShownDate").isNull());
        EXPECT_EQ(cache().count("Speakers"), 1u);
        // Both routes remember the device after "Cancel", but only the balance-fix route leaves
        // the shift flag set. The update-driver route clears it.
        EXPECT_EQ(service.didActiveDeviceBalanceShift(), driverHasFix);

        // Once the alerts are installed the same day's next shift asks, and only that is recorded.
        installAlerts();
        shift(kSpeakers, 0.56);
        EXPECT_EQ(shiftAlerts.size() + updateAlerts.size(), 1u);
        EXPECT_TRUE(defaults()->object("BalanceShiftAlertShownDate").isDate());
        shiftAlerts.clear();
        updateAlerts.clear();
    }
}

TEST_F(OVBalanceMonitorServiceTest, WithoutTheDriversFixTheUpdatePageIsOffered) {
    hasFix = false;
    // This setting selects the last part of the address: false gives type=stereo.
    defaults()->setBool("IsMultiChannelDriver", false);
    OVBalanceMonitorService service(services());
    launch(service);
    answers = {0}; // "Update Driver"
    shift(kSpeakers, 0.55);
    EXPECT_EQ(updateAlerts, std::vector<bool>{false});
    EXPECT_EQ(opened, std::vector<std::string>{"https://www.lumentide.com/orvo3d/xas-content/catalina/"
                                               "device-installer.php?language=de&app_version=3.0&type=stereo"});
    EXPECT_EQ(driverVersionsRecorded, 1);
    // Accepting the update stores the device under a separate key as one flat entry with its name
    // and type, unlike the cache of shifted devices, which is keyed by name.
    EXPECT_EQ(defaults()->object("cachedDeviceInfoForBalnceReset"),
              (fnd::Value{{"DeviceName", "Speakers"}, {"DeviceProfile", 0}}));
    EXPECT_FALSE(service.didActiveDeviceBalanceShift());

    // A change of the fix in the settings asks again, with the settings' texts; "Cancel" remembers the device.
    answers = {1};
    // The clock has not moved since the first alert, so this question is not held back by the
    // one-a-day pause that limits shift alerts.
    fnd::NotificationCenter::defaultCenter().post("OVBalanceFixStatusChangeNotification");
    EXPECT_EQ(updateAlerts, (std::vector<bool>{false, true}));
    EXPECT_EQ(cache().count("Speakers"), 1u);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(OVBalanceMonitorServiceTest, RememberedDevicesAreCentredWhenTheyComeBackInAnyVersion) {
    defaults()->setObject("cachedDeviceInfoOnBalanceShift",
                          fnd::Value{{"usb dac", fnd::Value{{"DeviceProfile", 4}}},  // case differs: found
                                     {"Speakers", fnd::Value{{"DeviceProfile", 1}}}, // type no longer matches
                                     {"Gone", fnd::Value{{"DeviceProfile", 2}}},     // not present
                                     {"Odd", fnd::Value{{"DeviceProfile", "2"}}}});  // not a number: kept
    // This is not the reset version 2.2, so the centring below comes from the remembered devices
    // and not from the one-off update reset.
    version = "3.0";
    OVBalanceMonitorService service(services());
    launch(service);
    // Name and output type must both match. The DAC matches with type 4, while the speakers are
    // present with type 0 but were remembered with type 1, so their entry waits.
    EXPECT_EQ(monitorResets, std::vector<hal::ObjectID>{kDac});
    EXPECT_EQ(cache().size(), 3u);
    EXPECT_EQ(cache().count("usb dac"), 0u);

    // At a device switch, the active device under the virtual device is centred by the leveller.
    types[kSpeakers] = 1;
    active = kSpeakers;
    defaultOutput = kVirtual;
    fnd::NotificationCenter::defaultCenter().post("ovOutputDeviceSwitchNotification");
    EXPECT_EQ(levellerResets, 1);
    EXPECT_EQ(*service.deviceInitialBalance(), 0.5f);
    EXPECT_EQ(cache().size(), 2u);

    // Without a device monitor a present device stays remembered.
    hasMonitor = false;
    // The device is now listed with the matching type 2, so only the lack of a monitor holds its
    // reset back. It is not the active device, so the leveller does not stand in for it.
    listed.emplace_back("Gone", 30);
    types[30] = 2;
    fnd::NotificationCenter::defaultCenter().post("ovOutputDeviceSwitchNotification");
    EXPECT_EQ(cache().count("Gone"), 1u);
}

TEST_F(OVBalanceMonitorServiceTest, LaunchResetsOnTheFirstLaunchAfterInstallationAndOnceForTheUpdateVersion) {
    {
        // While the virtual device is the output, the director's leveller centres and 0.5 is recorded unread.
        OVBalanceMonitorService service(services());
        launchType = 3;
        defaultOutput = kVirtual;
        balances[kSpeakers] = 0.3f;
        launch(service);
        EXPECT_EQ(levellerResets, 1);
        EXPECT_TRUE(monitorResets.empty());
        EXPECT_EQ(*service.deviceInitialBalance(), 0.5f);
        defaultOutput = kSpeakers;
        balances[kSpeakers] = 0.5f;
    }
    {
        OVBalanceMonitorService service(services());
        launchType = 3;
        launch(service);
        EXPECT_EQ(monitorResets.size(), 1u);
        launchType = 1;
        launch(service);
        EXPECT_EQ(monitorResets.size(), 1u); // a later launch does not
        // The request is used up by one launch step; the flag must read false afterwards or each
        // later launch would centre again.
        service.setShouldResetBalance(true);
        launch(service);
        EXPECT_EQ(monitorResets.size(), 2u);
        EXPECT_FALSE(service.shouldResetBalance());
    }
    // The launches so far ran as 3.0, so they must not mark the one-off reset for 2.2 as done.
    EXPECT_FALSE(defaults()->boolForKey("BalanceResetOnAppUpdate"));

    version = "2.2";
    hasMonitor = false;
    OVBalanceMonitorService service(services());
    launch(service);
    EXPECT_FALSE(defaults()->boolForKey("BalanceResetOnAppUpdate")); // tried again next time
    hasMonitor = true;
    // Off the centre on purpose: a record of 0.5 afterwards shows that it was renewed after the
    // reset and not kept from the capture at launch.
    balances[kSpeakers] = 0.4f;
    launch(service);
    EXPECT_TRUE(defaults()->boolForKey("BalanceResetOnAppUpdate"));
    EXPECT_EQ(monitorResets.size(), 3u);
    EXPECT_EQ(*service.deviceInitialBalance(), 0.5f);
    service.resetBalanceOnAppUpdate();
    EXPECT_EQ(monitorResets.size(), 3u); // once only
}

TEST_F(OVBalanceMonitorServiceTest, TheFixReactionCentresAShiftedDeviceAndAppliesPendingResets) {
    defaults()->setBool("ShowBalannceShiftAlert", false);
    OVBalanceMonitorService service(services());
    launch(service);
    shift(kSpeakers, 0.55);
    ASSERT_TRUE(service.didActiveDeviceBalanceShift());
    ASSERT_EQ(cache().count("Speakers"), 1u);
    defaults()->setBool("IsBalanceIssueExist", true);
    fnd::NotificationCenter::defaultCenter().post("OVBalanceFixStatusChangeNotification");
    EXPECT_EQ(driverFixStates, std::vector<bool>{true});
    // The leveller is used here although the default output is the real device, unlike the alert's
    // own toggle, which went through the device monitor in that situation.
    EXPECT_EQ(levellerResets, 1);
    EXPECT_EQ(*service.deviceInitialBalance(), 0.5f);
    EXPECT_FALSE(service.didActiveDeviceBalanceShift());
    EXPECT_TRUE(cache().empty());

    // A name that differs only in case is centred by the pending resets but not removed as the active device.
    defaults()->setObject("cachedDeviceInfoOnBalanceShift", fnd::Value{{"SPEAKERS", fnd::Value{{"DeviceProfile", 0}}}});
    // Raises the shift flag again, 450 against the recorded 500, so the second reaction also has a
    // shifted active device to deal with.
    shift(kSpeakers, 0.45);
    fnd::NotificationCenter::defaultCenter().post("OVBalanceFixStatusChangeNotification");
    // The list runs from the start of the test, so the two reactions together asked the device
    // monitor for a single centring.
    EXPECT_EQ(monitorResets, std::vector<hal::ObjectID>{kSpeakers});
    EXPECT_TRUE(cache().empty());
}

} // namespace
