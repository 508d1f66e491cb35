/*
 * Tests the Remote settings tab over a working advertising side, with loopback phones and a
 * headless window server, so that pairing, connecting and forgetting go through the store and the
 * session. The fixture makes a link of closures into the test computer, hands it to a devices
 * model and puts that model behind a tab that counts its reloads. Changes in the store or session
 * reach the tab later, on the main queue, so tests settle or wait before reading what they caused
 * there. Starting or stopping the service and opening a page are recorded in lists, not carried
 * out.
 */
#include "app/remote/OVRemoteSettingsController.h"

#include "app/remote/OVRemoteDeviceCell.h"
#include "app/remote/OVRemoteDevicesModel.h"
#include "app/remote/OVRemoteService.h"
#include "app/settings/OVConfig.h"

#include "frameworks/nearbykit/LTDevice.h"
#include "frameworks/nearbykit/LTDeviceAdvertiser.h"
#include "frameworks/nearbykit/LTDeviceSession.h"
#include "frameworks/nearbykit/LTDeviceStore.h"
#include "frameworks/nearbykit/NearbyKitConstants.h"
#include "frameworks/nearbykit/testsupport/LTNearbyWorld.h"
#include "frameworks/nearbykit/testsupport/LTRawPhone.h"
#include "frameworks/nearbykit/testsupport/LTTestComputer.h"
#include "frameworks/nearbykit/testsupport/LTTestPhone.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testsupport/Eventually.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using fnd::test::eventually;

// The bundle is asked for on each call, so a lookup made during a ScopedBundle's life uses that
// folder. Without a bundle the key itself comes back.
std::string L(const std::string& key) {
    const auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : key;
}

// Points the main bundle at a folder for the scope's life.
class ScopedBundle {
public:
    // The old value is copied into a string before setenv runs, since the pointer from getenv may
    // not stay valid after it. An unset variable leaves previous_ without a value, which is not
    // the same as a variable set to an empty text.
    explicit ScopedBundle(const std::string& path) {
        if (const char* was = std::getenv(fnd::Bundle::kBundleDirEnvironmentKey)) {
            previous_ = was;
        }
        setenv(fnd::Bundle::kBundleDirEnvironmentKey, path.c_str(), 1);
    }
    ~ScopedBundle() {
        if (previous_) {
            setenv(fnd::Bundle::kBundleDirEnvironmentKey, previous_->c_str(), 1);
        } else {
            // The variable did not exist before, so it is removed; setting it to an empty text
            // would leave it present for later tests.
            unsetenv(fnd::Bundle::kBundleDirEnvironmentKey);
        }
    }
    // A copy would put the old value back a second time, at the end of its own life.
    ScopedBundle(const ScopedBundle&) = delete;
    ScopedBundle& operator=(const ScopedBundle&) = delete;

private:
    std::optional<std::string> previous_;
};

// The tab, counting how often it read the list again.
class CountingPanel : public OVRemoteSettingsController {
public:
    using OVRemoteSettingsController::OVRemoteSettingsController;
    // The base class still does the real reload, so counting changes nothing the tests read from
    // the tab.
    void ov_reloadDeviceList() override {
        ++reloads;
        OVRemoteSettingsController::ov_reloadDeviceList();
    }
    int reloads = 0;
};

// The tab over a real advertising side (its store and session, loopback phones) in a temporary home, with the
// remote service's start and stop recorded and opened addresses caught.
class RemoteTabTest : public ::testing::Test {
protected:
    // The preferences are cleared before a tab can read them, which makes "never stored" a real
    // starting state for the switch. The shared application has to exist before a test opens a
    // window.
    void SetUp() override {
        fnd::UserDefaults::resetStandardUserDefaults();
        app_ = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app_);
        // Keeps the address and answers true, as a successful opening would, so no browser starts.
        app_->setURLOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        computer = LTTestComputer::make();
        // A fatal failure here makes the test framework skip the test's body, but TearDown still
        // runs; that is why it copes with a missing window.
        ASSERT_TRUE(computer->start());
    }

    void TearDown() override {
        if (window) {
            window->orderOut();
        }
        // The tab's model holds closures that refer to the computer's session, so the tab and its
        // window are let go before the computer.
        panel.reset();
        window.reset();
        phones.clear();
        computer.reset();
        // Runs what the releases left on the main queue while the application is still the shared
        // one.
        LTNearbyWorld::settle();
        ui::Application::setShared(nullptr);
        fnd::UserDefaults::resetStandardUserDefaults();
    }

    // The closures capture the session by reference and ask it for shared pointers when called, so
    // a link must not be used once the computer is gone. Start and stop only add a word to calls;
    // the session itself is left as it was.
    OVRemoteDevicesModel::Service service() {
        OVRemoteDevicesModel::Service service;
        LTDeviceSession& session = computer->session();
        service.deviceStore = [&session] { return session.deviceStore(); };
        service.deviceSession = [&session] { return session.shared_from_this(); };
        service.startRemoteService = [this] { calls.push_back("start"); };
        service.stopRemoteService = [this] { calls.push_back("stop"); };
        return service;
    }

    // Paired earlier, not here now.
    void pair(const std::string& name) {
        // Goes straight into the store with no session involved, which is why the phone is listed
        // without being connected.
        computer->store().addDevice(LTDevice::deviceWithDisplayName(name, kCompatibilityVersion));
    }

    // Pairs and connects a phone of that name.
    void connect(const std::string& name) {
        // The identifier ends in the number of phones connected so far, so two phones never share
        // one: the first gets "test.phone.0", the second "test.phone.1".
        auto phone = LTTestPhone::make(name, "test.phone." + std::to_string(phones.size()));
        // A failed assertion ends only this helper, not the calling test, and the phone is then
        // not added to phones.
        ASSERT_TRUE(phone->invite(computer->publishedPeerID()));
        // The invitation has to have reached the computer before accept() can answer it.
        ASSERT_TRUE(eventually([&] { return computer->events().contains("invite " + name); }));
        computer->accept();
        // Each end keeps its own state, so both have to report the connection before a test relies
        // on it.
        ASSERT_TRUE(eventually([&] { return phone->isConnected() && computer->session().isConnected(); }));
        phones.push_back(phone);
    }

    // May be called again in one test: the new tab and window replace the old ones, with a fresh
    // model over the same computer.
    void openPanel() {
        panel = std::make_shared<CountingPanel>(std::make_shared<OVRemoteDevicesModel>(service()));
        window = std::make_shared<ui::Window>(
            ui::Rect{0, 0, OVRemoteSettingsController::kWidth, OVRemoteSettingsController::kHeight},
            ui::Window::kBorderless);
        window->setContentViewController(panel);
        window->orderFront();
        settle();
    }

    // Queued work goes first because it may reload the table; the display pass then shows the
    // outcome. A window must be open, as it is used unchecked.
    void settle() {
        LTNearbyWorld::settle();
        window->display();
    }

    // What a row's cell shows, as the table makes it.
    struct Row {
        std::string name;
        bool marked = false;
        bool removable = false;
        double leading = 0;
    };
    // Asks the tab for the cell directly, so a row can be read whether or not the table has it on
    // screen.
    Row row(int index) {
        auto cell = std::dynamic_pointer_cast<OVRemoteDeviceCell>(
            panel->tableViewViewForTableColumn(*panel->tableview, nullptr, index));
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty row returned.
        EXPECT_NE(cell, nullptr);
        if (!cell) {
            return {};
        }
        // The constraint is held weakly. If it is gone the row reports 0, which is neither
        // expected value (20 in edit mode, -20 outside it), so the comparison fails without a
        // crash.
        const auto leading = cell->deviceLeading.lock();
        return {cell->deviceLabel->stringValue(), !cell->selectedButton->isHidden(), !cell->removeButton->isHidden(),
                leading ? leading->constant() : 0};
    }
    // Goes by the tab's own row count, so a list of the wrong length shows up as well as a wrong
    // name.
    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (int i = 0; i < panel->numberOfRowsInTableView(*panel->tableview); ++i) {
            names.push_back(row(i).name);
        }
        return names;
    }

    // Declared first and therefore destroyed last, after the members that were used with it.
    LTNearbyWorld world;
    std::shared_ptr<ui::Application> app_;
    std::shared_ptr<LTTestComputer> computer;
    std::vector<std::shared_ptr<LTTestPhone>> phones;
    std::shared_ptr<CountingPanel> panel;
    std::shared_ptr<ui::Window> window;
    std::vector<std::string> calls;
    std::vector<std::string> opened;
};

TEST_F(RemoteTabTest, WhatShowsFollowsThePairedPhonesAndTheEditMode) {
    struct Case {
        const char* what;
        std::vector<std::string> paired;
        bool editing;
        const char* description;
        const char* editTitle;
    };
    const Case cases[] = {
        {"nothing paired", {}, false, OVRemoteSettingsController::kNormalStateText, "Edit"},
        {"nothing paired, editing", {}, true, OVRemoteSettingsController::kNormalStateText, "Done"},
        {"one phone", {"Anna's phone"}, false, OVRemoteSettingsController::kAuthenticatedStateText, "Edit"},
        {"two phones, editing",
         {"Anna's phone", "Ben's phone"},
         true,
         OVRemoteSettingsController::kEditingStateText,
         "Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The computer serves all the cases, so the phones of the case before have to be cleared.
        // The earlier tab is still open at this point; openPanel() replaces it.
        computer->store().cleanupAllDevices();
        for (const std::string& name : c.paired) {
            pair(name);
        }
        openPanel();
        if (c.editing) {
            // The action is called directly because the edit button is hidden while nothing is
            // paired. Edit mode can still be entered then: the title becomes "Done" while the
            // description stays the normal one.
            panel->editButtonTapped(panel->editButton.get());
        }
        const bool paired = !c.paired.empty();
        EXPECT_EQ(panel->showMeButton->isHidden(), paired);
        EXPECT_EQ(panel->tableview->isHidden(), !paired);
        // The scroll view around the table is checked too, since hiding the table alone would
        // leave it on the page.
        EXPECT_EQ(ui::ScrollView::enclosingScrollView(*panel->tableview)->isHidden(), !paired);
        EXPECT_EQ(panel->editButton->isHidden(), !paired);
        EXPECT_EQ(panel->descriptionLabel->stringValue(), L(c.description));
        EXPECT_EQ(panel->editButton->title(), L(c.editTitle));
        EXPECT_EQ(panel->isEditableMode(), c.editing);
        EXPECT_EQ(panel->numberOfRowsInTableView(*panel->tableview), static_cast<int>(c.paired.size()));
        // Asked for row 0 even when nothing is paired: the height does not depend on a phone being
        // there.
        EXPECT_EQ(panel->tableViewHeightOfRow(*panel->tableview, 0), OVRemoteSettingsController::kRowHeight);
        // Newest first, as the store keeps them.
        std::vector<std::string> newestFirst(c.paired.rbegin(), c.paired.rend());
        // With Anna paired before Ben the rows read Ben, Anna; with nothing paired both lists are
        // empty.
        EXPECT_EQ(listed(), newestFirst);
        for (size_t i = 0; i < c.paired.size(); ++i) {
            const Row shown = row(static_cast<int>(i));
            EXPECT_EQ(shown.removable, c.editing);
            EXPECT_EQ(shown.leading, c.editing ? OVRemoteSettingsController::kEditingLabelLeading : -20.0)
                << "editing: beside the remove button; else in its place";
        }
    }
}

TEST_F(RemoteTabTest, TheSwitchStoresThePreferenceAndStartsOrStopsTheService) {
    openPanel();
    EXPECT_EQ(panel->remoteStateLabel->stringValue(), L(OVRemoteSettingsController::kRemoteOnText))
        << "on when never stored";
    EXPECT_EQ(panel->remoteButton->state(), 1);
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVRemoteService::kRemoteEnabledKey))
        << "the missing preference is stored as on";

    // A click goes through the button's target and action, so their connection is tested along
    // with the method.
    panel->remoteButton->performClick(nullptr);
    // The list holds the click's call alone, so opening the tab neither started nor stopped the
    // service.
    EXPECT_EQ(calls, (std::vector<std::string>{"stop"}));
    EXPECT_FALSE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVRemoteService::kRemoteEnabledKey));
    EXPECT_EQ(panel->remoteButton->state(), 0);
    EXPECT_EQ(panel->remoteStateLabel->stringValue(), L(OVRemoteSettingsController::kRemoteOffText));

    panel->remoteButton->performClick(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop", "start"}));
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults()->boolForKey(OVRemoteService::kRemoteEnabledKey));
    EXPECT_EQ(panel->remoteStateLabel->stringValue(), L(OVRemoteSettingsController::kRemoteOnText));

    // A tab opened while the preference is off shows it off.
    panel->remoteButton->performClick(nullptr);
    // The second tab shares nothing with the first but the stored preference and the computer, so
    // what it shows must come from the preference.
    openPanel();
    EXPECT_EQ(panel->remoteButton->state(), 0);
    EXPECT_EQ(panel->remoteStateLabel->stringValue(), L(OVRemoteSettingsController::kRemoteOffText));
}

TEST_F(RemoteTabTest, ShowMeOpensThePhoneApplicationsPage) {
    openPanel();
    panel->showMeButton->performClick(nullptr);
    EXPECT_EQ(opened, (std::vector<std::string>{OVConfig::remoteAppStoreLink()}));
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(OVConfig::remoteAppStoreLink().rfind("https://", 0), 0u);
}

TEST_F(RemoteTabTest, OnlyTheConnectedPhoneIsMarkedAndNamesAreShownAsTheyCame) {
    // A phone may be named like one of the program's own texts; the list shows the name, not its translation.
    const std::string textKeyName = "Edit";
    const std::string bundle = world.folder("bundle");
    ASSERT_TRUE(fnd::FileSystem::createDirectories(bundle + "/Resources/en.lproj"));
    ASSERT_TRUE(fnd::FileSystem::writeAtomically(bundle + "/Resources/en.lproj/Localizable.strings",
                                                 std::string("\"Edit\" = \"Modifier\";\n")));
    ScopedBundle translating(bundle);
    // Makes sure the translation is in force. Otherwise the name would appear unchanged whether or
    // not the list translated it, and the check below would prove nothing.
    ASSERT_EQ(L(textKeyName), "Modifier");
    pair(textKeyName);
    connect("Anna's phone");
    pair("Ben's phone");
    openPanel();
    // The pairing order was "Edit", Anna, Ben. Connecting pairs a phone too, so Anna takes her
    // place by turn and not by being connected.
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ben's phone", "Anna's phone", textKeyName}));
    EXPECT_EQ(row(0).marked, false);
    EXPECT_EQ(row(1).marked, true);
    EXPECT_EQ(row(2).marked, false);

    // The mark follows the session: the phone leaves, the list is read again, no mark is left.
    const int before = panel->reloads;
    // The phone's end closes the connection, so the computer learns of it from the other side.
    phones.front()->session().disconnect();
    ASSERT_TRUE(eventually([&] { return !computer->session().isConnected(); }));
    // The session's state can change before the tab hears of it through the main queue, so the
    // reload is awaited separately.
    ASSERT_TRUE(eventually([&] { return panel->reloads > before; }));
    EXPECT_FALSE(row(1).marked);
}

TEST_F(RemoteTabTest, ARowPastTheStoreGivesAnEmptyCellThatRemovesNothing) {
    pair("Anna's phone");
    openPanel();
    // In edit mode a row with a phone shows its remove button, so a hidden one below is due to the
    // missing phone and not to the mode.
    panel->editButtonTapped(panel->editButton.get());
    auto cell = std::dynamic_pointer_cast<OVRemoteDeviceCell>(
        panel->tableViewViewForTableColumn(*panel->tableview, nullptr, 3));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->deviceLabel->stringValue(), "");
    EXPECT_TRUE(cell->selectedButton->isHidden());
    EXPECT_TRUE(cell->removeButton->isHidden());
    // With one phone only row 0 exists; an index past it and a negative one both have to leave the
    // store alone.
    panel->remoteDeviceModel()->forgetDevice(3);
    panel->remoteDeviceModel()->forgetDevice(-1);
    EXPECT_EQ(computer->store().devices(), (std::vector<std::string>{"Anna's phone"}));
}

TEST_F(RemoteTabTest, ForgettingTheConnectedPhoneDisconnectsItThenRemovesIt) {
    connect("Anna's phone");
    pair("Ben's phone");
    openPanel();
    panel->editButtonTapped(panel->editButton.get());
    const int before = panel->reloads;

    // Ben was paired later and has row 0, so the connected phone is in row 1.
    auto cell = std::dynamic_pointer_cast<OVRemoteDeviceCell>(
        panel->tableViewViewForTableColumn(*panel->tableview, nullptr, 1));
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->deviceLabel->stringValue(), "Anna's phone");
    cell->removeButton->performClick(nullptr);
    // The phone leaves the store within the click itself, while the disconnection takes longer and
    // is awaited next.
    EXPECT_EQ(computer->store().devices(), (std::vector<std::string>{"Ben's phone"}));

    ASSERT_TRUE(eventually([&] { return !phones.front()->isConnected() && !computer->session().isConnected(); }))
        << "the phone was told to leave";
    // Once for the removal, once for the disconnection (the test phone's own session, in this process, reports its
    // side as well).
    EXPECT_TRUE(eventually([&] { return panel->reloads >= before + 2; }));
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ben's phone"}));
    // One phone is left and removing the other did not end edit mode, so the editing text stays.
    EXPECT_EQ(panel->descriptionLabel->stringValue(), L(OVRemoteSettingsController::kEditingStateText));

    // Its pairing went with it: coming back, it is asked about again.
    ASSERT_TRUE(phones.front()->invite(computer->publishedPeerID()));
    EXPECT_TRUE(eventually([&] { return computer->events().contains("invite Anna's phone"); }));
}

TEST_F(RemoteTabTest, AForgottenPhoneThatIgnoresTheDisconnectIsDropped) {
    LTRawPhone raw;
    ASSERT_TRUE(raw.connect(computer->advertiser().port()));
    // The name is what follows the first hyphen, up to the line's end, and may hold hyphens
    // itself: this line is announced as "Raw-Phone".
    ASSERT_TRUE(raw.write(std::string("1.5-Raw-Phone\n")));
    ASSERT_TRUE(eventually([&] { return computer->events().contains("invite Raw-Phone"); }));
    computer->accept();
    ASSERT_TRUE(eventually([&] { return computer->session().isConnected(); }));

    // The model is used without a tab, since the grace period is its own work.
    OVRemoteDevicesModel model(service());
    ASSERT_EQ(model.count(), 1u);
    EXPECT_TRUE(model.isConnectedDevice(0));
    model.forgetDevice(0);
    // The list is empty at once, although the connection is still open.
    EXPECT_EQ(model.count(), 0u);
    world.advance(OVRemoteDevicesModel::kForgottenPhoneGrace / 2, 0.25);
    EXPECT_TRUE(computer->session().isConnected()) << "it has a moment to leave on its own";
    // Half the grace has passed already, so this brings the total to one and a half times the
    // grace, well beyond its end.
    world.advance(OVRemoteDevicesModel::kForgottenPhoneGrace, 0.25);
    EXPECT_FALSE(computer->session().isConnected());
    EXPECT_TRUE(raw.waitForClose());
}

TEST_F(RemoteTabTest, ThePanelIsMadeByItsNameWithTheProgramsService) {
    OVRemoteSettingsController::registerNib();
    // Making a class by name passes no arguments, so the tab's model has to find its service
    // through this shared entry.
    OVRemoteDevicesModel::setSharedService([this] { return service(); });
    pair("Anna's phone");
    auto made = ui::ClassRegistry::make<ui::ViewController>(OVRemoteSettingsController::kPanelName);
    auto* tab = dynamic_cast<OVRemoteSettingsController*>(made.get());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->remoteDeviceModel()->count(), 1u);
    // The entry captured this fixture, so it is cleared before the fixture goes.
    OVRemoteDevicesModel::setSharedService({});
    EXPECT_EQ(OVRemoteDevicesModel().count(), 0u) << "without a service, nothing is paired";
}

} // namespace
