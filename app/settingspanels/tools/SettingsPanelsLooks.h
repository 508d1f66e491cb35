#pragma once

// Every look of the settings pages that the gallery draws and the snapshot test compares: the settings page on each
// of its four tabs (General, Remote, Hotkeys, Audio) and the About page, each laid into the main window by the router
// over a real settings store in a fresh world of its own on the headless window server. Headers only, for the
// gallery and the tests.

#include "app/controls/OVTextButton.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVPreferenceViewController.h"
#include "app/settingspanels/OVSettingsTabController.h"
#include "app/settingspanels/OVSettingsTabItem.h"
#include "app/settingspanels/OVSettingsTableViewController.h"
#include "app/settingspanels/testsupport/SettingsPanelsWorld.h"

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace settingspanelstest {

// The settings world outside a test run: the gallery program and a test both start and end it by hand.
class SettingsLooksWorld : public SettingsPanelsWorld {
public:
    SettingsLooksWorld() = default;
    ~SettingsLooksWorld() override { end(); }

    void begin() {
        SetUp();
        // The General and Audio panels, registered by name as start-up registers them.
        OVPreferenceViewController::registerNib();
        OVAudioSettingsViewController::registerNib();
        begun_ = true;
    }
    void end() {
        if (begun_) {
            begun_ = false;
            page.reset();
            TearDown();
        }
    }

    // Clicks the title of tab `tab` of the open settings page as the user does; false when it is not in view.
    bool clickTab(int tab) {
        if (!page || !page->settingsTabVC()) {
            return false;
        }
        auto* item = dynamic_cast<OVSettingsTabItem*>(page->settingsTabVC()->tabsView()->itemAtIndex(tab));
        if (!item || !item->tabLabel()) {
            return false;
        }
        click(*item->tabLabel());
        advance(1.0);
        drain();
        return true;
    }

    using SettingsPanelsWorld::advance;
    using SettingsPanelsWorld::drain;
    using SettingsPanelsWorld::mainWindow;
    using SettingsPanelsWorld::openAbout;
    using SettingsPanelsWorld::openSettings;
    using SettingsPanelsWorld::render;

    std::shared_ptr<OVSettingsTableViewController> page;

private:
    void TestBody() override {}

    bool begun_ = false;
};

struct SettingsLook {
    std::string name;
    // Shows the look in a begun world and answers the window to draw; nullptr with the reason in *why when it could
    // not.
    std::function<ui::Window*(SettingsLooksWorld&, std::string* why)> show;
};

namespace looks {

// The settings page opened as the menu opens it, then the tab's title clicked (General needs no click).
inline ui::Window* settingsTab(SettingsLooksWorld& world, int tab, std::string* why) {
    world.page = world.openSettings();
    if (!world.page || !world.mainWindow()) {
        *why = "the router laid no settings page into the main window";
        return nullptr;
    }
    if (tab != 0 && !world.clickTab(tab)) {
        *why = "tab " + std::to_string(tab) + " is not in view";
        return nullptr;
    }
    ui::Window& window = *world.mainWindow();
    SettingsLooksWorld::render(window);
    return &window;
}

inline ui::Window* aboutPage(SettingsLooksWorld& world, std::string* why) {
    world.openAbout();
    world.advance(1.0);
    world.drain();
    if (!world.mainWindow()) {
        *why = "the About page opened no main window";
        return nullptr;
    }
    ui::Window& window = *world.mainWindow();
    SettingsLooksWorld::render(window);
    return &window;
}

} // namespace looks

inline const std::vector<SettingsLook>& settingsLooks() {
    static const std::vector<SettingsLook> all{
        {"settings-general", [](SettingsLooksWorld& w, std::string* why) { return looks::settingsTab(w, 0, why); }},
        {"settings-remote", [](SettingsLooksWorld& w, std::string* why) { return looks::settingsTab(w, 1, why); }},
        {"settings-hotkeys", [](SettingsLooksWorld& w, std::string* why) { return looks::settingsTab(w, 2, why); }},
        {"settings-audio", [](SettingsLooksWorld& w, std::string* why) { return looks::settingsTab(w, 3, why); }},
        {"about", [](SettingsLooksWorld& w, std::string* why) { return looks::aboutPage(w, why); }},
    };
    return all;
}

} // namespace settingspanelstest
