/*
 * Exercises the General settings pane through its own boxes and title buttons, then checks what is
 * stored, what the boxes show and what reaches the rest of the program. The fixture swaps the
 * pane's outside links (engine player, browser, edition, helper, quit answer) for fakes that
 * record or answer from its members. show() builds the pane on its first call, so a test sets the
 * edition before that, and later calls only repeat the appearing step. Delays pass by moving a
 * test clock and turning the run loop by hand. The last test draws a button cell alone, without
 * the fixture.
 */
#include "app/settingspanels/OVPreferenceViewController.h"

#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/controls/OVCheckBox.h"
#include "app/core/OVAppState.h"
#include "app/core/OVServiceEnvironment.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/director/OVOrvoHelperCommunicator.h"
#include "app/director/testsupport/MediaPlayerFakes.h"
#include "app/settings/OVConfig.h"
#include "app/settings/OVDefaults.h"
#include "app/settingspanels/OVPreferenceButtonCell.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Pane = OVPreferenceViewController;
using alerts::test::Step;

// The music player's engine player, recording what crossfade it is told.
class CrossfadeRecorder : public directortest::FakeAudioPlayer {
public:
    CrossfadeRecorder() : directortest::FakeAudioPlayer(fnd::Url()) {}
    // Keeps each call in order instead of passing it to the base, so a test can compare the whole
    // sequence, repeats included.
    void setEnableCrossfade(bool value) override { crossfades.push_back(value); }
    std::vector<bool> crossfades;
};

// The application's answer when a relaunch asks it to quit.
class QuitAnswer : public ui::ApplicationDelegate {
public:
    // Counts the request before answering, so a refused quit still shows in the count.
    ui::TerminateReply applicationShouldTerminate(ui::Application&) override {
        ++requests;
        return reply;
    }
    // Refuses by default: a quit is let through only where a test asks for it, since an accepted
    // one terminates the shared application.
    ui::TerminateReply reply = ui::TerminateReply::Cancel;
    int requests = 0;
};

// The links installed here capture this fixture, so they must not outlive it; TearDown takes each
// of them back.
class PreferencePaneTest : public alerts::test::AlertSession {
protected:
    void SetUp() override {
        Pane::registerNib();
        Pane::Links links;
        // The lambdas read the members when called, so a test can still change the engine or the
        // edition after SetUp has run.
        links.enginePlayer = [this] { return engine; };
        links.openPage = [this](const std::string& address) {
            openedPages.push_back(address);
            return true;
        };
        links.edition = [this] { return edition; };
        Pane::setLinks(links);
        OVServiceEnvironment::setHelperCommunicator([this] { return helperLink(); });
        // The application gets the address of a member, which is why TearDown clears the delegate
        // before the fixture goes away.
        ui::Application::shared().setDelegate(&quit);
    }
    // The pane goes first, while the links it may use are still in place. Then the delegate, the
    // relaunch left pending by a confirmed quit, the helper link and the pane's links are cleared,
    // and the base class cleans up last.
    void TearDown() override {
        pane.reset();
        ui::Application::shared().setDelegate(nullptr);
        OVAppState::sharedAppState().cancelRelaunch();
        OVServiceEnvironment::reset();
        Pane::setLinks({});
        AlertSession::TearDown();
    }

    // Loads the pane and shows it as the settings table does.
    Pane& show() {
        // Pane and window are made once per test. A second show() keeps them and only runs
        // viewWillAppear again, which is how a test checks that stored values are read anew.
        if (!pane) {
            pane = std::make_shared<Pane>();
            window = std::make_shared<ui::Window>(ui::Rect{0, 0, 800, 740}, ui::Window::kTitled);
            window->orderFront();
            // Taking the view here comes before viewWillAppear, because the outlets are set only
            // once the nib has loaded.
            window->contentView()->addSubview(pane->view());
        }
        pane->viewWillAppear();
        return *pane;
    }

    // Builds the helper link on first request and hands out the same one afterwards. Its login
    // item services are replaced by lambdas over loginItemPresent, so a click on the launch option
    // changes this flag and not the desktop's login items.
    std::shared_ptr<OVOrvoHelperCommunicator> helperLink() {
        if (!helper) {
            OVOrvoHelperCommunicator::Services services;
            services.helperIdentifier = "com.lumentide.Orvo3DHelper";
            services.helperIdentifiers = {services.helperIdentifier};
            services.helperProgram = home_.path() + "/no-helper";
            services.helperBundlePath = home_.path() + "/no-helper-info";
            services.ownerIdentifier = "com.lumentide.Orvo3D";
            services.namesFolder = home_.path() + "/names";
            services.enableLoginItem = [this](const std::string&, const std::string&) {
                loginItems.push_back("on");
                loginItemPresent = true;
                return fnd::Status::success();
            };
            services.disableLoginItem = [this](const std::string&) {
                loginItems.push_back("off");
                loginItemPresent = false;
                return fnd::Status::success();
            };
            // Answers from the flag the two services above set, so the link sees the result of its
            // own last change, or whatever a test put there.
            services.isLoginItemEnabled = [this](const std::string&) { return loginItemPresent; };
            services.runningHelpers = [](const std::vector<std::string>& identifiers) {
                std::map<std::string, std::vector<pid_t>> none;
                for (const auto& identifier : identifiers) {
                    // Each identifier asked about gets an entry with an empty list, so the answer
                    // reads as "known, none running" and not as a missing entry.
                    none[identifier] = {};
                }
                return none;
            };
            helper = std::make_shared<OVOrvoHelperCommunicator>(services);
        }
        return helper;
    }

    static std::shared_ptr<fnd::UserDefaults> defaults() { return fnd::UserDefaults::standardUserDefaults(); }
    // A stored Boolean; nothing when the key is absent or holds something else.
    static std::optional<bool> storedAt(const std::string& key) {
        // Reads the raw value and not a Boolean getter, because false and absent must stay apart:
        // several defaults are false, and the tests check that they are really written.
        const fnd::Value value = defaults()->object(key);
        return value.isBool() ? std::optional<bool>(value.boolValue(false)) : std::nullopt;
    }
    // Only looks, unlike Pane::storedValue, which writes the default when the key is absent and
    // would hide a missing write.
    static std::optional<bool> stored(int option) { return storedAt(Pane::keyOfOption(option)); }
    bool boxOn(int option) const {
        const OVCheckBox* box = pane->checkBox(option);
        // This expectation does not stop the function, so the return below still guards against a
        // null box and gives false for it.
        EXPECT_NE(box, nullptr) << "the nib made no box for option " << option;
        return box && box->state() == ui::kControlStateValueOn;
    }

    // Presses a button of the relaunch question (an OVAlertWindowController) once it runs.
    void answerRelaunch(int64_t tag, int* asked) {
        // Must be queued before the click that asks: the question runs its own modal loop inside
        // that click, and the click returns only after an answer. The block is bound to the modal
        // mode, so an ordinary turn of the run loop does not use it up.
        fnd::RunLoop::main().perform(
            [tag, asked] {
                ui::Window* modal = ui::Application::shared().modalWindow();
                auto* alert = modal ? dynamic_cast<OVAlertWindowController*>(modal->delegate()) : nullptr;
                ASSERT_NE(alert, nullptr) << "no relaunch question runs";
                ASSERT_EQ(alert->defaultButtons.size(), 2u);
                // Counted through the caller's pointer, so that variable has to live until the
                // question has been answered.
                ++*asked;
                // The tag doubles as the index: 0 presses Quit and Relaunch, 1 presses Cancel.
                alert->defaultButtons[size_t(tag)]->performClick(nullptr);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    Pane::Edition edition;
    std::shared_ptr<CrossfadeRecorder> engine = std::make_shared<CrossfadeRecorder>();
    std::vector<std::string> openedPages;
    std::vector<std::string> loginItems;
    bool loginItemPresent = false;
    std::shared_ptr<OVOrvoHelperCommunicator> helper;
    QuitAnswer quit;
    std::shared_ptr<Pane> pane;
    std::shared_ptr<ui::Window> window;
};

// Launch at login is left out of the table and checked at the end, because its default comes from
// OVConfig and differs by edition.
TEST_F(PreferencePaneTest, AFreshSystemShowsAndStoresEveryDefault) {
    // Stored value and box of each option; the Dock option stores "hidden", its box shows the opposite.
    const std::map<int, std::pair<const char*, bool>> expected = {
        {Pane::kPlayFeedback, {"PlayFeedback", false}},
        {Pane::kVisualFeedback, {"EnableVisualFeedback", true}},
        {Pane::kCheckForUpdates, {"ovcheckForUpdateState", true}},
        {Pane::kShowDock, {"ovVisibilityOfDock", false}},
        {Pane::kAutoSwitchPreset, {"EnableAutoSwitchToLastPreset", false}},
        {Pane::kStereoAsSurround, {"PlayStereoAs5_1In5_1Device", true}},
        {Pane::kCrossfade, {"ovcrossfadeState", false}},
        {Pane::kNotificationEnhancement, {"NotificationSoundControlState", false}},
        {Pane::kSwitchToUSB, {"kAutoSwitchUSBOutputState", true}},
        {Pane::kSwitchToBluetooth, {"kAutoSwitchBTSoundOutputState", true}},
        {Pane::kSwitchToExternalDisplay, {"kAutoSwitchExternalDisplaySoundOutputState", false}},
        {Pane::kAllowUnsupportedDriver, {"DriverSwitchAllowed", false}},
        {Pane::kDeviceSwitchNotification, {"DeviceUpdateNotificationv2", false}},
        {Pane::kMonoChannelForBluetooth, {"OVMonoChannelFormatForBluetoothState", false}},
    };
    // Proves that the keys start out absent, so the values found after show() were written by the
    // pane.
    for (const auto& [option, keyAndValue] : expected) {
        EXPECT_FALSE(storedAt(keyAndValue.first).has_value()) << keyAndValue.first;
    }
    show();
    for (const auto& [option, keyAndValue] : expected) {
        const auto& [key, value] = keyAndValue;
        // An absent key compares unequal to false as well as to true, so a default of false passes
        // only if it was stored.
        EXPECT_EQ(storedAt(key), value) << key;
        // For the Dock option, stored false means "not hidden", so its box is expected on; each
        // other box equals its stored value.
        EXPECT_EQ(boxOn(option), option == Pane::kShowDock ? !value : value) << key;
    }
    // Launch at login: the edition's key and default, through the shared defaults.
    EXPECT_EQ(stored(Pane::kStartAtLogin), std::optional<bool>(OVConfig::defaultStateForLaunchAtLogin()));
    EXPECT_EQ(boxOn(Pane::kStartAtLogin), OVConfig::defaultStateForLaunchAtLogin());
}

TEST_F(PreferencePaneTest, AnOptionsBoxAndTitleActAlikeWhateverTheBoxShows) {
    show();
    // Only options whose click takes effect at once. The Dock option waits for its delay, surround
    // and notification enhancement ask to relaunch, and crossfade opens a notice; each has its own
    // test.
    const int plain[] = {Pane::kStartAtLogin,           Pane::kPlayFeedback,
                         Pane::kVisualFeedback,         Pane::kCheckForUpdates,
                         Pane::kAutoSwitchPreset,       Pane::kSwitchToUSB,
                         Pane::kSwitchToBluetooth,      Pane::kSwitchToExternalDisplay,
                         Pane::kAllowUnsupportedDriver, Pane::kDeviceSwitchNotification,
                         Pane::kMonoChannelForBluetooth};
    for (const int option : plain) {
        SCOPED_TRACE(Pane::keyOfOption(option));
        const bool before = stored(option).value_or(false);
        // The box is made to show the wrong state: the click still flips what is stored.
        pane->checkBox(option)->setState(before ? ui::kControlStateValueOff : ui::kControlStateValueOn);
        // Say true is stored and the box was forced off: the click must store false and leave the
        // box off. A pane that went by the box could switch it on and store true again.
        pane->checkBox(option)->performClick(nullptr);
        EXPECT_EQ(stored(option), std::optional<bool>(!before));
        EXPECT_EQ(boxOn(option), !before);

        // The second click, on the title, brings the value back, so each option ends the round as
        // it began.
        pane->titleButton(option)->performClick(nullptr);
        EXPECT_EQ(stored(option), std::optional<bool>(before));
        EXPECT_EQ(boxOn(option), before);
    }
    // Values changed elsewhere show when the pane is shown again.
    defaults()->setBool(Pane::keyOfOption(Pane::kSwitchToUSB), false);
    // The USB option is on by default and the loop restored it, so the false written above is a
    // real change that the pane has to pick up.
    show();
    EXPECT_FALSE(boxOn(Pane::kSwitchToUSB));
}

TEST_F(PreferencePaneTest, OptionsTellTheRestOfTheProgram) {
    show();
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::vector<std::optional<bool>> monoStates;
    int presetPosts = 0;
    int updatePosts = 0;
    // The mono observer names the pane as the sender, so it also checks who posts; the other two
    // accept a post from anywhere. The observations are kept in a list because the lambdas refer
    // to local variables and have to be removed before the test ends.
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations = {
        center.addObserver(Pane::kMonoChannelStateChangeNotification, pane.get(), nullptr,
                           [&](const auto& n) {
                               const fnd::Value state = n.userInfo[Pane::kMonoChannelStateKey];
                               // A missing or non-Boolean state is recorded as empty and fails the
                               // comparison, where a plain read would pass it off as false.
                               monoStates.push_back(state.isBool() ? std::optional<bool>(state.boolValue(false))
                                                                   : std::nullopt);
                           }),
        center.addObserver(Pane::kAutoSelectAppPresetStateChangeNotification, nullptr, nullptr,
                           [&](const auto&) { ++presetPosts; }),
        center.addObserver(OVDefaults::kCheckForUpdateStateChangeNotification, nullptr, nullptr,
                           [&](const auto&) { ++updatePosts; }),
    };
    for (int i = 0; i < 3; ++i) {
        pane->allowMonoChanelStateButton->performClick(nullptr);
    }
    // The option starts at false, so three clicks give true, false, true: each notice carries the
    // value after the flip, not before it.
    EXPECT_EQ(monoStates, std::vector<std::optional<bool>>({true, false, true}));
    pane->enableAutoSwitchToLastSelectedPresetCheckbox->performClick(nullptr);
    pane->checkForUpdatesButton->performClick(nullptr);
    EXPECT_EQ(presetPosts, 1);
    EXPECT_EQ(updatePosts, 1);

    // Launch at login goes through the helper link: switched on while the helper is no login item, it becomes one.
    if (stored(Pane::kStartAtLogin).value_or(false)) {
        // Brings the option to off whatever the edition's default is, so the click further down is
        // certain to switch it on.
        pane->showOrvoAtLoginButton->performClick(nullptr);
    }
    EXPECT_FALSE(OVDefaults::sharedDefaults()->showOrvoAtLoginState());
    loginItems.clear();
    // Set by hand so that the flag can become true only through the enabling service.
    loginItemPresent = false;
    pane->showOrvoAtLoginCheckBox->performClick(nullptr);
    EXPECT_TRUE(loginItemPresent) << "the helper is a login item";
    EXPECT_TRUE(OVDefaults::sharedDefaults()->showOrvoAtLoginState());
    for (auto& observation : observations) {
        observation->remove();
    }
}

// The first part clicks at 0, 0.2 and 0.4 s. Each click restarts the 0.3 s delay, so the change
// falls due at 0.7 s. Without the restart, the first click's delay would have run out at 0.3 s and
// the check at 0.4 s would fail.
TEST_F(PreferencePaneTest, ThreeDockClicksChangeTheIconOnceAfterTheLast) {
    show();
    auto& application = ui::Application::shared();
    ASSERT_EQ(application.activationPolicy(), ui::Application::ActivationPolicy::Regular);
    for (int i = 0; i < 3; ++i) {
        (i == 1 ? pane->showDockIconButton : std::static_pointer_cast<ui::Button>(pane->showDockIconCheckBox))
            ->performClick(nullptr);
        clock_->advance(0.2);
        // Moving the clock is not enough by itself; a turn of the run loop gives a due timer its
        // chance to fire.
        fnd::RunLoop::main().runOnce();
        EXPECT_NE(stored(Pane::kShowDock), std::optional<bool>(true)) << "nothing changes while clicks keep coming";
    }
    // The loop ended at 0.6 s, so this reaches 0.71 s, just past the 0.7 s at which the last
    // click's delay ends.
    clock_->advance(0.11);
    fnd::RunLoop::main().runOnce();
    EXPECT_EQ(stored(Pane::kShowDock), std::optional<bool>(true));
    EXPECT_EQ(application.activationPolicy(), ui::Application::ActivationPolicy::Accessory);
    EXPECT_FALSE(boxOn(Pane::kShowDock));
    EXPECT_FALSE(pane->isDockChangePending());

    // Shown again: the icon comes back and the main window comes to the front, over the window the user was in.
    window->makeKeyAndOrderFront();
    // A precondition for the focus check below: the pane's window has to be the main one before
    // another window takes the key state.
    ASSERT_EQ(application.mainWindow(), window.get());
    auto other = std::make_shared<ui::Window>(ui::Rect{100, 100, 300, 200}, ui::Window::kTitled);
    // Takes the key state away from the pane's window, so finding it there again shows that the
    // pane moved it.
    other->makeKeyWindow();
    other->orderFront();
    const auto clickAndWait = [&] {
        pane->showDockIconButton->performClick(nullptr);
        // Exactly the delay, with no margin: the timer is expected to fire once its full time has
        // passed.
        clock_->advance(Pane::kDockDebounce);
        fnd::RunLoop::main().runOnce();
    };
    clickAndWait();
    EXPECT_EQ(stored(Pane::kShowDock), std::optional<bool>(false));
    EXPECT_EQ(application.activationPolicy(), ui::Application::ActivationPolicy::Regular);
    EXPECT_TRUE(boxOn(Pane::kShowDock));
    EXPECT_EQ(application.keyWindow(), window.get());

    // Shown while the user had moved to another program: the icon comes back without taking the focus back.
    clickAndWait();
    // This click hid the icon again, so the next one brings it back, this time after the notice
    // that the application was deactivated.
    ASSERT_EQ(application.activationPolicy(), ui::Application::ActivationPolicy::Accessory);
    fnd::NotificationCenter::defaultCenter().post(ui::Application::kDidResignActiveNotification);
    EXPECT_TRUE(pane->deactivatedAppId().has_value());
    clickAndWait();
    EXPECT_EQ(application.activationPolicy(), ui::Application::ActivationPolicy::Regular);
    // The window was visible before, so its absence is the sign of the hiding; the focus stays
    // with the other program.
    EXPECT_FALSE(window->isVisible()) << "the application hid itself";
    // The remembered program serves for one showing of the icon and is then forgotten, so a later
    // one behaves normally again.
    EXPECT_FALSE(pane->deactivatedAppId().has_value());
    // Undoes the hiding, which would otherwise remain on the shared application.
    application.unhide();
}

// Cancel leaves the value alone. Quit and Relaunch flips it before the quit is decided, so the new
// value stays even when the application refuses to quit.
TEST_F(PreferencePaneTest, RestartOptionsAskThenRelaunchOnlyAfterTheQuit) {
    show();
    // Answers to the question and to the quit it leads to; a confirmed quit ends the application, so it comes last.
    const struct {
        const char* name;
        int option;
        int64_t answer;
        ui::TerminateReply quitReply;
        bool flips;
        bool terminates;
    } cases[] = {
        {"surround, Cancel", Pane::kStereoAsSurround, Pane::kCancelTag, ui::TerminateReply::Now, false, false},
        {"notifications, Cancel", Pane::kNotificationEnhancement, Pane::kCancelTag, ui::TerminateReply::Now, false,
         false},
        {"surround, quit cancelled", Pane::kStereoAsSurround, Pane::kQuitAndRelaunchTag, ui::TerminateReply::Cancel,
         true, false},
        {"notifications, quit cancelled", Pane::kNotificationEnhancement, Pane::kQuitAndRelaunchTag,
         ui::TerminateReply::Cancel, true, false},
        {"notifications, relaunch", Pane::kNotificationEnhancement, Pane::kQuitAndRelaunchTag, ui::TerminateReply::Now,
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, since the cases build on each other. Surround starts true and
        // ends false; notification enhancement goes false, false after Cancel, true after the
        // refused quit, and false after the relaunch.
        const bool before = stored(c.option).value_or(false);
        quit.reply = c.quitReply;
        // The counter runs on through all cases, so only the difference belongs to this one.
        const int quitsBefore = quit.requests;
        int asked = 0;
        answerRelaunch(c.answer, &asked);
        pane->titleButton(c.option)->performClick(nullptr);
        settle();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(stored(c.option), std::optional<bool>(c.flips ? !before : before));
        EXPECT_EQ(boxOn(c.option), c.flips ? !before : before);
        EXPECT_EQ(quit.requests - quitsBefore, c.answer == Pane::kQuitAndRelaunchTag ? 1 : 0);
        EXPECT_EQ(ui::Application::shared().hasTerminated(), c.terminates);
        // A relaunch may stay pending only when the application really ends. After a refused quit
        // it must be dropped, or a later ordinary quit would start the program again.
        EXPECT_EQ(OVAppState::sharedAppState().isRelaunchPending(), c.terminates);
    }
}

TEST_F(PreferencePaneTest, CrossfadeNoticeShowsEachTimeCrossfadeGoesOn) {
    show();
    // Ticking the prevent-sleep notice's box suppresses that notice only.
    defaults()->setBool(Pane::kShownPreventSleepAlertKey, true);
    int notices = 0;
    for (int round = 0; round < 2; ++round) {
        // Made fresh for each round, so its title is filled in only if a notice appeared in that
        // round.
        alerts::test::SeenAlert seen;
        // The answer is prepared before the click, because the notice would otherwise wait for
        // one.
        script(Step::press(0), &seen);
        pane->crossfadeCheckBox->performClick(nullptr);
        settle();
        notices += seen.title.empty() ? 0 : 1;
        EXPECT_EQ(stored(Pane::kCrossfade), std::optional<bool>(true));
        EXPECT_TRUE(boxOn(Pane::kCrossfade));

        // Switches off through the title, while the box switched on, so both ways in are covered.
        // No answer is prepared here, as no notice may appear.
        pane->crossfadeButton->performClick(nullptr);
        EXPECT_EQ(ui::Application::shared().modalWindow(), nullptr) << "switching off shows nothing";
        EXPECT_EQ(stored(Pane::kCrossfade), std::optional<bool>(false));
    }
    // One notice per round: having seen it once does not suppress it the next time.
    EXPECT_EQ(notices, 2);
    // The engine is told of both directions, not only of switching on.
    EXPECT_EQ(engine->crossfades, std::vector<bool>({true, false, true, false}));
}

TEST_F(PreferencePaneTest, EditionRulesHideTheirRows) {
    // Both rules are changed before show(), as the pane is built and its rows are set up in there.
    edition.supportsUpdate = false;
    edition.supportsLaunchAtLogin = false;
    show();
    EXPECT_TRUE(pane->checkForUpdatesCheckBox->isHidden());
    EXPECT_TRUE(pane->checkForUpdatesButton->isHidden());
    EXPECT_FALSE(storedAt("ovcheckForUpdateState").has_value()) << "an edition without updates stores nothing";
    EXPECT_TRUE(pane->showOrvoAtLoginButton->isHidden());
    // Hiding the button is not enough: the row's height must also go to 0 and its bottom space to
    // -15, so the rows below close up.
    EXPECT_EQ(pane->startAtLoginButtonHeightContraint->constant(), 0);
    EXPECT_EQ(pane->startAtLoginButtonBottomSpaceContraint->constant(), -15);
    // A neighbouring row stays visible, so the rules hide single rows and not the section.
    EXPECT_FALSE(pane->playFeedbackButton->isHidden());
}

TEST_F(PreferencePaneTest, NotificationHelpShowsItsTextBesideTheButton) {
    // SetUp registers only the General pane's nib; the help view needs its own before the click
    // presents it.
    OVHelperViewController::registerNib();
    show();
    pane->enableAudioEnhancementHelpButton->performClick(nullptr);
    const auto presented = pane->presentedViewControllers();
    ASSERT_FALSE(presented.empty());
    auto help = std::dynamic_pointer_cast<OVHelperViewController>(presented.back());
    ASSERT_NE(help, nullptr);
    ASSERT_NE(help->helpText, nullptr);
    // Compared with the bundle's text for the same key, so the check does not depend on the
    // language in use.
    EXPECT_EQ(help->helpText->stringValue(),
              fnd::Bundle::main()->localizedString("Enable Audio Enhancement Help String"));
    EXPECT_TRUE(help->noteText->isHidden()) << "no note";
    // This help is shown inside the program, while the driver option's help opens a page.
    EXPECT_TRUE(openedPages.empty());
}

TEST_F(PreferencePaneTest, DriverHelpOpensTheConfiguredArticleOverHttps) {
    show();
    pane->allowUnsupportedDriverHelpButton->performClick(nullptr);
    ASSERT_EQ(openedPages.size(), 1u);
    // The address is checked piece by piece. The host is compared with the configured link, and
    // the two query items by name and order only, since their values depend on language and
    // version.
    const auto page = fnd::Url::parse(openedPages[0]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->scheme(), "https");
    EXPECT_EQ(page->host(), fnd::Url::parse(OVConfig::blogLink())->host());
    EXPECT_EQ(page->path(), "/post/100000000000000003/notification-for-third-party-audio-driver");
    const auto items = page->queryItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "lang");
    EXPECT_EQ(items[1].name, "app_version");
}

TEST_F(PreferencePaneTest, FittedTitlesStayOnOneLine) {
    show();
    // Frames have to be settled first, or the bounds read below would not be those the constraints
    // give.
    pane->view()->layoutSubtreeIfNeeded();
    const std::pair<const char*, ui::Button*> titles[] = {
        {"stereo to surround", pane->stereoAsSurroundPlaybackButton.get()},
        {"notification enhancement", pane->enableAudioEnhancementButton.get()},
        {"crossfade", pane->crossfadeButton.get()},
    };
    for (const auto& [name, button] : titles) {
        ASSERT_NE(button, nullptr) << name;
        const ui::AttributedString title = button->attributedTitle();
        // A size of {0, 0} sets no limit to the width, so the title is measured without wrapping.
        const ui::Size oneLine = title.boundingRect({0, 0}, ui::AttributedString::kUsesLineFragmentOrigin).size;
        // Uses the cell's title area and not the whole button, because the title has to fit in the
        // space left for it.
        const ui::Rect field = button->cell()->titleRectForBounds(button->bounds());
        EXPECT_GE(field.width(), oneLine.width) << name << " wraps in its field";
        EXPECT_GE(field.height(), oneLine.height) << name << " is clipped";
    }
}

// Draws the cell into a recording canvas and compares the colour of the title when enabled and
// when disabled, for a plain title and for one with its own colour.
TEST(PreferenceButtonCellTest, ADisabledTitleKeepsItsLook) {
    // The colour the title is drawn in, with the title given plainly or with attributes.
    const auto drawnColour = [](bool enabled, bool attributed) -> std::optional<ui::Color> {
        OVPreferenceButtonCell cell("Show Dock");
        if (attributed) {
            ui::TextAttributes look;
            look.foregroundColor = ui::Color::rgb(0.2, 0.4, 0.6, 1);
            cell.setAttributedTitle(ui::AttributedString("Show Dock", look));
        }
        cell.setBordered(false);
        cell.setEnabled(enabled);
        ui::RecordingCanvas canvas({200, 40});
        ui::GraphicsContext context(canvas);
        // Makes the recording context the current one until the lambda returns, so that what the
        // cell draws lands on the canvas.
        ui::GraphicsContext::Scope current(context);
        cell.drawInteriorWithFrame({0, 0, 200, 40}, nullptr);
        const auto texts = canvas.operations(ui::RecordingCanvas::Operation::Kind::Text);
        EXPECT_EQ(texts.size(), 1u);
        // The expectation above does not stop the lambda, so this keeps the indexing below from
        // reading an empty list. An unexpected text gives no colour.
        if (texts.empty() || texts[0].runs.empty() || texts[0].text != "Show Dock") {
            return std::nullopt;
        }
        return texts[0].runs[0].attributes.foregroundColor;
    };
    for (const bool attributed : {false, true}) {
        SCOPED_TRACE(attributed ? "attributed title" : "plain title");
        const auto enabled = drawnColour(true, attributed);
        // Needed before the comparison: two empty results would be equal, and the test would pass
        // with nothing drawn.
        ASSERT_TRUE(enabled.has_value());
        EXPECT_EQ(drawnColour(false, attributed), enabled);
    }
}

} // namespace
