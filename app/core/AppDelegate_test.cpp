/*
 * Checks the delegate's service list, its launch and quit behaviour, early file opening and menu
 * validation. The tests steer it from outside through the stored defaults, the environment's
 * callbacks, the shared router and the service factories, and then read the results from a journal
 * of service events or from the fake router's records. Several of these are process-wide settings,
 * so each test sets the ones it depends on before it builds the list or sends the event.
 */
#include "app/core/AppDelegate.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/core/testsupport/CoreTestHome.h"
#include "app/core/testsupport/FakeRouter.h"
#include "app/core/testsupport/RecordingService.h"
#include "app/settings/OVSettingsEnvironment.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

namespace {

using core::test::RecordingService;
using core::test::ServiceJournal;
using Strings = std::vector<std::string>;

// GoogleTest builds a new fixture for each test, so home is constructed before the test body and
// destroyed after it.
class AppDelegateTest : public testing::Test {
protected:
    // Tap input is offered from system version 15; the engine helper's link joins only when it is also in use.
    void setTapInput(bool supported, bool inUse) {
        // Replaces the version the settings see: supported gives 15.0.0, unsupported 14.0.0. Call
        // this before the list is requested, because the tap decision is made while the list is
        // built.
        OVSettingsEnvironment::setOperatingSystemVersion([supported] {
            return OVSettingsEnvironment::OperatingSystemVersion{supported ? 15 : 14, 0, 0};
        });
        fnd::UserDefaults::standardUserDefaults()->setBool("ShouldUseTapPlaythrough", inUse);
    }

    // Copies the names into strings, so the result does not depend on the services staying alive.
    static Strings names(const PluggableApplicationDelegate::ServiceList& list) {
        Strings result;
        for (const auto& service : list) {
            result.emplace_back(service->serviceName());
        }
        return result;
    }

    core::test::CoreTestHome home;
};

// Both tap conditions are on, so no entry is left out and index i of the list must match index i
// of serviceEntries().
TEST_F(AppDelegateTest, ListHoldsEveryPlaceInStartOrder) {
    setTapInput(true, true);
    AppDelegate delegate;
    const Strings list = names(delegate.serviceList());
    // An ASSERT, because the fixed indices and the loop below would read past the end of a shorter
    // list.
    ASSERT_EQ(list.size(), 36u);
    EXPECT_EQ(list.front(), "OVCoreDataService");
    EXPECT_EQ(list[8], "OVLaunchService");
    EXPECT_EQ(list[11], "OVOrvoDirectorService");
    EXPECT_EQ(list[21], "OVPlayerProcessService");
    EXPECT_EQ(list[22], "OVAppLaunchService");
    EXPECT_EQ(list.back(), "OV3DTypeAutoSwitchService");
    // The few names above pin the table itself; this loop pins the list to the table.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i], AppDelegate::serviceEntries()[i].name);
    }
}

// Each of the two 35 cases lacks one condition, which shows that neither support nor use is enough
// alone.
TEST_F(AppDelegateTest, EngineHelperLinkOnlyWithTapInputSupportedAndInUse) {
    const struct {
        bool supported;
        bool inUse;
        size_t count;
    } cases[] = {{true, true, 36}, {true, false, 35}, {false, true, 35}};
    for (const auto& c : cases) {
        setTapInput(c.supported, c.inUse);
        // A new delegate for each case, so its list is built under the settings just made.
        AppDelegate delegate;
        const Strings list = names(delegate.serviceList());
        // The streamed pair names the failing case, for example 10 for supported but not in use.
        EXPECT_EQ(list.size(), c.count) << c.supported << c.inUse;
        EXPECT_EQ(std::count(list.begin(), list.end(), "OVPlayerProcessService"), c.count == 36 ? 1 : 0);
    }
}

// The places whose subsystems have not arrived yet. The list shrinks as they arrive.
TEST_F(AppDelegateTest, PlacesStillHeldByPlaceholders) {
    // With tap input on, the engine helper's place is present and appears among the placeholders.
    setTapInput(true, true);
    AppDelegate delegate;
    Strings placeholders;
    for (const auto& service : delegate.serviceList()) {
        if (service->isPlaceholder()) {
            placeholders.emplace_back(service->serviceName());
        }
    }
    // These are 31 names: the 36 places less the five that coreFactories() supplies. The
    // comparison includes the order, so the names must follow the start order. A service that
    // gains a factory there has to leave this list.
    const Strings expected = {
        "OVFeatureTipsDataService",
        "OVAppWideVolumeControlStateService",
        "OVUserAccountsService",
        "OVSytemUserIDGenerateService",
        "OVAnalyticsManager",
        "OVInterAppNotificationService",
        "OVAPITokenService",
        "OVEffectsStateMonitorService",
        "OVWhatsNewStateService",
        "OVOrvoDirectorService",
        "OVPitchCorrectionService",
        "OVInputDeviceMonitorService",
        "OVInstallationScreenService",
        "OVDeviceManagerConfigService",
        "OVPreFetchUserDataService",
        "OVTapStateUpdateService",
        "OVAudioComponentMonitorService",
        "OVPlayerProcessService",
        "OVBalanceMonitorService",
        "OVUpdateService",
        "OVHeadphoneEQInstallService",
        "OVWelcomeScreeneService",
        "OVWhatsNewService",
        "OVAppPresetRememberNotifyService",
        "OVPushNotificationService",
        "OVLaunchTutorialService",
        "OVUserAlertService",
        "OVWebExtensionAdonService",
        "OVVoiceIsolaitonMonitorService",
        "OVToolTipService",
        "OV3DTypeAutoSwitchService",
    };
    EXPECT_EQ(placeholders, expected);
}

// Puts a recording service in all 36 places, the core's own included. Each holds its completion
// until the test releases it, so a service that started too early would show up as an extra event.
TEST_F(AppDelegateTest, AllThirtySixStartStrictlyOneAfterAnother) {
    setTapInput(true, true);
    ServiceJournal journal;
    std::vector<std::shared_ptr<RecordingService>> services;
    for (const auto& entry : AppDelegate::serviceEntries()) {
        auto service = std::make_shared<RecordingService>(entry.name, journal, RecordingService::Mode::Hold);
        services.push_back(service);
        // The factory captures the pointer, so the delegate starts the same object whose
        // completion the test calls later.
        AppDelegate::setServiceFactory(entry.name, [service] { return service; });
    }
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching({});
    for (size_t i = 0; i < services.size(); ++i) {
        // Before release i, exactly i + 1 launches may have happened: one at i = 0, with nothing
        // completed yet, and 36 at i = 35. An ASSERT, since a launch that is missing leaves no
        // completion to call.
        ASSERT_EQ(journal.events.size(), i + 1);
        EXPECT_EQ(journal.events.back(), std::string("launch:") + AppDelegate::serviceEntries()[i].name);
        // The first pair of parentheses fetches the held completion, the second calls it, which
        // lets the next service start.
        services[i]->heldCompletion()();
    }
    EXPECT_EQ(journal.events.size(), 36u);
    EXPECT_TRUE(delegate.isServiceChainComplete());
}

TEST_F(AppDelegateTest, EndStepsRunOnlyAfterTheirBeginSteps) {
    // Leaves the engine helper out. The director is then at index 11, the installation screen at
    // 16 and the balance monitor at 22.
    setTapInput(false, false);
    int directorBegins = 0;
    OVCoreEnvironment::setDirectorBegin([&directorBegins] { ++directorBegins; });
    ServiceJournal journal;
    // The installation screen holds the chain, as it does while its flow is shown: the director's place comes
    // before it, the balance monitor's after it.
    auto installation =
        std::make_shared<RecordingService>("OVInstallationScreenService", journal, RecordingService::Mode::Hold);
    // Created without a mode, these two do not hold the chain as the installation service does;
    // the second run below reaches its end with only that one completion called by hand.
    auto director = std::make_shared<RecordingService>("OVOrvoDirectorService", journal);
    auto balance = std::make_shared<RecordingService>("OVBalanceMonitorService", journal);
    AppDelegate::setServiceFactory("OVInstallationScreenService", [installation] { return installation; });
    AppDelegate::setServiceFactory("OVOrvoDirectorService", [director] { return director; });
    AppDelegate::setServiceFactory("OVBalanceMonitorService", [balance] { return balance; });
    const auto ended = [&journal](const std::string& name) {
        return std::count(journal.events.begin(), journal.events.end(), "end:" + name);
    };

    {
        // First run: the application quits while the chain is still held. The director's service
        // has launched and gets its end step; the balance monitor's has not launched and gets
        // none.
        AppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        ASSERT_FALSE(delegate.isServiceChainComplete());
        delegate.applicationWillTerminate({});
        EXPECT_EQ(directorBegins, 0) << "the launch step had not run";
        EXPECT_EQ(ended("OVOrvoDirectorService"), 1);
        EXPECT_EQ(ended("OVBalanceMonitorService"), 0);
    }

    // The factories return the same service objects to the second delegate, and they write to the
    // same journal. Without this the director's end step from the first run would count too,
    // giving 2 instead of 1.
    journal.events.clear();
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching({});
    // Releasing the held place lets the rest of the chain run, so now both services have launched
    // and both must get an end step.
    installation->heldCompletion()();
    ASSERT_TRUE(delegate.isServiceChainComplete());
    EXPECT_EQ(directorBegins, 1);
    EXPECT_TRUE(OVAppStateRegistry::appStateRegistry().hasLaunched());
    delegate.applicationWillTerminate({});
    EXPECT_EQ(ended("OVOrvoDirectorService"), 1);
    EXPECT_EQ(ended("OVBalanceMonitorService"), 1);
}

TEST_F(AppDelegateTest, QuitDecision) {
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // These two values let the helper question be asked: the helper is not yet set to keep running
    // and the driver is not to be hidden.
    defaults->setBool("KeepHelperRunningState", false);
    defaults->setBool("ShouldHideDriverOnAppQuit", false);
    int keepHelperQuestions = 0;
    OVCoreEnvironment::setIsPresetBeingEdited([] { return true; });
    OVCoreEnvironment::setUnsavedPresetQuestion([] { return false; });
    OVCoreEnvironment::setKeepHelperQuestion([&keepHelperQuestions] {
        ++keepHelperQuestions;
        // Both flags are true, so one answer covers both writes that are checked below.
        return OVCoreEnvironment::KeepHelperAnswer{true, true};
    });

    AppDelegate delegate;
    // "NO" to the unsaved preset keeps the application; the keep-helper question is still asked.
    EXPECT_EQ(delegate.applicationShouldTerminate(ui::Application::shared()), ui::TerminateReply::Cancel);
    // The order matters here: the window is shown before the name field gets the focus.
    EXPECT_EQ(router->calls, (Strings{"showMainWindow", "focusPresetNameField"}));
    EXPECT_EQ(keepHelperQuestions, 1);
    EXPECT_EQ(defaults->object("KeepHelperRunningState"), fnd::Value(true));
    EXPECT_EQ(defaults->object(AppDelegate::kKeepHelperRunningAlertStateKey), fnd::Value(false));

    // The unsaved-preset callback would still answer no, but it is not asked when no preset is
    // being edited.
    OVCoreEnvironment::setIsPresetBeingEdited([] { return false; });
    EXPECT_EQ(delegate.applicationShouldTerminate(ui::Application::shared()), ui::TerminateReply::Now);
    // Still 1: the first quit stored the keep-running state as true, so the question is not
    // repeated, although that quit was cancelled.
    EXPECT_EQ(keepHelperQuestions, 1);
}

// Two separate requests before the launch show that waiting paths are added in order and do not
// replace each other.
TEST_F(AppDelegateTest, FilesOpenedBeforeTheStatusItemWaitForTheLaunch) {
    auto router = std::make_shared<core::test::FakeRouter>();
    OVRouterBase::setShared(router);
    AppDelegate delegate;
    delegate.applicationOpenFiles(ui::Application::shared(), {"/music/a.mp3"});
    delegate.applicationOpenFiles(ui::Application::shared(), {"/music/b.flac"});
    EXPECT_EQ(delegate.tempFiles(), (Strings{"/music/a.mp3", "/music/b.flac"}));
    EXPECT_TRUE(router->openedFiles.empty());

    // From here on the fake router reports a status item, so requests go to it directly.
    router->prepareLaunch();
    delegate.applicationOpenFiles(ui::Application::shared(), {"/music/c.wav"});
    // One inner list for each request. Only the new path is in it; the two waiting ones are not
    // sent along with a later request.
    EXPECT_EQ(router->openedFiles, std::vector<Strings>{{"/music/c.wav"}});
}

// Uses the string overload, so the titles compared are localisation keys and no menu item is
// needed.
TEST_F(AppDelegateTest, MenuValidation) {
    AppDelegate delegate;
    // The stand-in router: no main window, no browser.
    EXPECT_FALSE(delegate.validateMenuItem("toggleLibrary:").enabled);
    // The title is filled in although the item is disabled. An empty optional would not equal the
    // text, so this also checks that a title is present.
    EXPECT_EQ(delegate.validateMenuItem("toggleLibrary:").title, "Show Library");
    EXPECT_TRUE(delegate.validateMenuItem("openOrvo:").enabled);
    EXPECT_EQ(delegate.validateMenuItem("openOrvo:").title, "Open Orvo...");
    EXPECT_FALSE(delegate.validateMenuItem("closeWindow:").enabled);
    EXPECT_TRUE(delegate.validateMenuItem("checkForUpdates:").enabled);
    // An action without a rule of its own stays enabled.
    EXPECT_TRUE(delegate.validateMenuItem("anythingElse:").enabled);
}

} // namespace
