#pragma once

#include "app/mainwindow/OVMainPanels.h"
#include "app/settingspanels/OVSettingsTabDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class OVCustomBackgroundView;
class OVSettingsTabController;

namespace ui {
class TableView;
class ViewController;
} // namespace ui

// The settings page (storyboard and nib "OVSettingsView", which the router lays into the main window): the tab bar
// in a container at the top and, below it, a one-row table whose cell shows the active tab's panel. The row is 740
// points high for General, 210 for Remote, 450 for Hotkey, 500 for Audio (740 without a tab bar or active tab, 450
// for any other index). Each panel is made by its nib's name through ui::ClassRegistry the first time its tab shows
// ("OVGeneralPreferences", "OVRemoteSettingsView", "OVHotkeyView", "OVAudioSettingsView"; a named stand-in while no
// class has the name) and kept for the page's life, so a tab shown again brings back the same controller. The router
// makes a new page at every opening: it starts on General without panels. Main thread only.
class OVSettingsTableViewController : public OVPagePanel,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public OVSettingsTabDelegate {
public:
    static constexpr const char* kStoryboardName = "OVSettingsView";
    static constexpr const char* kNibName = "OVSettingsView";
    static constexpr const char* kGeneralPanelName = "OVGeneralPreferences";
    static constexpr const char* kRemotePanelName = "OVRemoteSettingsView";
    static constexpr const char* kHotkeyPanelName = "OVHotkeyView";
    static constexpr const char* kAudioPanelName = "OVAudioSettingsView";
    // The one screen identifier with an effect: the Audio tab, then the audio panel's component installer.
    static constexpr const char* kAudioTabUpgradeComponent = "AudioTabUpgradeComponent";
    static constexpr double kGeneralRowHeight = 740;
    static constexpr double kRemoteRowHeight = 210;
    static constexpr double kHotkeyRowHeight = 450;
    static constexpr double kAudioRowHeight = 500;
    static constexpr double kOtherRowHeight = 450;
    static constexpr double kWidth = 800;
    static constexpr double kTabContainerHeight = 60;
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);

    OVSettingsTableViewController();
    ~OVSettingsTableViewController() override;

    // Registers the storyboard the router instantiates, the page's nib, the tab bar's nibs and a plain stand-in under
    // each panel name no class has yet. Replaces the main window's stand-in whichever start-up call runs first.
    static void registerStoryboard();

    // The row's height for an active tab (none: no tab bar or no active tab).
    static double rowHeightForTab(std::optional<int64_t> tab);

    // Outlets, set by the nib.
    std::shared_ptr<OVCustomBackgroundView> tabContainer;
    std::shared_ptr<ui::TableView> tableView;

    const std::shared_ptr<OVSettingsTabController>& settingsTabVC() const { return settingsTabVC_; }
    const std::shared_ptr<ui::ViewController>& preferencesVC() const { return preferencesVC_; }
    const std::shared_ptr<ui::ViewController>& remoteSettingsVC() const { return remoteSettingsVC_; }
    const std::shared_ptr<ui::ViewController>& hotkeyVC() const { return hotkeyVC_; }
    const std::shared_ptr<ui::ViewController>& audioSettingsVC() const { return audioSettingsVC_; }
    // The tab bar's active tab; none without a tab bar.
    std::optional<int64_t> activeTab() const;
    // The panel shown in the row now, or null.
    std::shared_ptr<ui::ViewController> shownPanel() const;

    void viewDidLoad() override;
    void viewDidAppear() override;

    // ---- OVPagePanel.
    void openScreen(const std::string& identifier) override;

    // ---- OVSettingsTabDelegate.
    void reloadSections() override;

    // ---- The table's questions.
    int numberOfRowsInTableView(ui::TableView&) override { return 1; }
    std::optional<double> tableViewHeightOfRow(ui::TableView&, int) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& tableView, ui::TableColumn*, int) override;

private:
    void setUpTabBar();
    // The panel of a tab, made on first use.
    std::shared_ptr<ui::ViewController>& panelSlot(int64_t tab);
    std::shared_ptr<ui::ViewController> panelForTab(int64_t tab);
    void askAudioPanelToUpgrade();

    std::shared_ptr<OVSettingsTabController> settingsTabVC_;
    std::shared_ptr<ui::ViewController> hotkeyVC_;
    std::shared_ptr<ui::ViewController> preferencesVC_;
    std::shared_ptr<ui::ViewController> remoteSettingsVC_;
    std::shared_ptr<ui::ViewController> audioSettingsVC_;
};
