#pragma once

#include "app/devices/OVDeviceAccessState.h"
#include "app/mainwindow/OVActiveScreen.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/ui/Point.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVPreampGainVM;

namespace ui {
class View;
class ViewController;
} // namespace ui

// What the main window's content and its title bar ask of the router, the panels it holds and the neighbouring
// services. The router implements it and installs itself with setShared; every operation has an answer of its own
// here, so the content and the bar run (and are tested) without a router: operations the core's router base offers
// go to it, the rest do nothing or answer "none". Main thread only.
class OVMainContentRouting {
public:
    // One feature tip as the title bar's tips item needs it.
    struct FeatureTip {
        std::optional<std::string> nibDescription;
        std::optional<std::string> learnMoreURLPath;
    };

    virtual ~OVMainContentRouting() = default;

    // The installed routing, or the one that answers alone.
    static OVMainContentRouting& shared();
    // nullptr goes back to the one that answers alone.
    static void setShared(std::shared_ptr<OVMainContentRouting> routing);

    // ---- Screens and pages.
    // The screen the main window shows. Alone: the main screen.
    virtual OVActiveScreen activeScreen() const;
    // The settings page (settingsPage) or the about page, at a section (the core's router base).
    virtual void showSetting(bool settingsPage, int section);
    virtual bool isSettingsShown() const;
    virtual void returnToPreviousScreen();
    // The settings page at a named entry. Alone: the settings page.
    virtual void showSettingsScreen(const std::string& entry, const std::string& laterTitle, int tab, int section);
    virtual void showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode);
    // The description window of one tip, from a bundled interface file. Alone: nothing.
    virtual void showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName);
    virtual void showFeatureTipsInFullscreen();
    virtual void closeFeatureTips();
    // Asks the application to quit.
    virtual void terminate();
    // Opens an address in the user's browser. Alone: the application's URL opener.
    virtual void openURL(const std::string& url);

    // ---- Neighbouring services.
    // The feature-tips list: its version and tips, none until the list is loaded. Alone: the feature-tips service's.
    virtual std::optional<int64_t> featureTipsVersion() const;
    virtual std::optional<std::vector<FeatureTip>> featureTips() const;
    // Registers a tool tip for a view. Alone: with the tool-tip service, which sets the view's tool-tip text.
    virtual void registerToolTip(const std::string& identifier, ui::View& view, const std::string& description);
    // The pre-amplifier pop-over's content for the model; valueChanged after each change of its slider. Alone: the
    // class registered as "OVPreAmpPopOverView", or a named stand-in while there is none.
    virtual std::shared_ptr<ui::ViewController> makePreAmpPopOverContent(std::shared_ptr<OVPreampGainVM> model,
                                                                         std::function<void()> valueChanged);
    // The profile picker's view for the title bar. Alone: an empty view.
    virtual std::shared_ptr<ui::View> makeProfilePickerView();
    // Whether system-wide processing can run. Alone: the device manager's answer.
    virtual OVDeviceAccessState deviceAccessState() const;
    // The music player's engine player plays without the product's effects (the warning button). Alone: no.
    virtual bool playerPlaysWithoutEffects() const { return false; }
    // The 3D test configuration of the director and its system player ("identify_source"); nullopt clears it.
    virtual void setTestConfigInfo(std::optional<bool> identifySource) { (void)identifySource; }

    // ---- Panels the router holds.
    // Whether the router holds the volume-boost panel; the three operations below do nothing without it.
    virtual bool hasVolumeBoostPanel() const { return false; }
    virtual void enableSystemwidePlayback() {}
    // The panel's enable-system-wide button blinks twice.
    virtual void blinkEnableSystemWideButton() {}
    virtual void endSystemwideTutorial() {}
    // The mini player's play and pause toggle, when there is a player panel.
    virtual void togglePlayerPlayback() {}
    // The escape step of the equalizer panel (the core's router base).
    virtual void endEqualizerEditMode();
    // The library browser: closed with animation and the router's close bookkeeping as completion, or removed at
    // once.
    virtual void closeLibraryBrowser() {}
    virtual void removeLibraryBrowser() {}
    // The router's effects-on look (the section covers and the effects-off cover taken off) and effects-off look.
    virtual void applyEffectsOnLook() {}
    virtual void applyEffectsOffLook() {}
    // Offers the audio component for the player; false when the user declined. Alone: declined.
    virtual bool requestAudioComponentInstall() { return false; }
    // The unsupported-driver notice; closed calls back once it closes. Alone: nothing is shown.
    virtual void showUnsupportedDriverNotice(std::function<void()> closed) { (void)closed; }
    // Songs dropped on the main window go to the player's up-next list. Alone: nothing.
    virtual void addDroppedItemsToQueue(const std::vector<OVMediaItemRef>& items) { (void)items; }
    // The soft-rendering introduction's view, with its description when one is given. Alone: a named stand-in.
    virtual std::shared_ptr<ui::View> makeSoftRenderFeatureView(const std::optional<std::string>& description);
    // Switches the effects on; true when the command succeeded. Alone: the effects on/off command.
    virtual bool switchEffectsOn();
};
