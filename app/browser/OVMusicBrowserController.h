#pragma once

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicBrowserClient.h"
#include "app/browser/OVMusicBrowserDelegate.h"
#include "app/mainwindow/OVMainPanels.h"

#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class OVCustomBackgroundView;
class OVPlayExtension;

namespace ui {
class LayoutConstraint;
class ScrollView;
class View;
} // namespace ui

// The library browser under the player (class "OVMusicBrowserController"): it builds the browser's views from the
// interface "OVBrowserView", makes one browser per source and their shared source column, selects the remembered
// source entry once every source has loaded its root rows, and pins itself into the player's container. It is the
// browsers' client and delegate and the one route between them (row shifts in the shared outline).
//
// This wave has one source, the local library; the controller makes it through the local browser factory (the
// program's start-up sets it; tests set their own). Made through the class registry as a shared pointer; main
// thread only.
class OVMusicBrowserController : public OVBrowserPanel,
                                 public OVMusicBrowserClient,
                                 public OVMusicBrowserDelegate,
                                 public std::enable_shared_from_this<OVMusicBrowserController> {
public:
    static constexpr const char* kNibName = "OVBrowserView";
    static constexpr const char* kClassName = "OVMusicBrowserController";
    static constexpr const char* kCollectionTypeKey = "CollectionType";
    static constexpr const char* kIdentifierKey = "Identifier";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr ui::Color kPanelColor = ui::Color::rgb(0.16015625, 0.16796875, 0.1875);
    static constexpr ui::Color kBrowserColor = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
    static constexpr double kRootColumnWidth = 216.0;

    using BrowserFactory = std::function<std::shared_ptr<OVMusicBrowser>()>;

    // The factory every new controller starts with (the program's start-up sets it once).
    static void setDefaultLocalBrowserFactory(BrowserFactory factory);
    // Registers the interface "OVBrowserView" (once per process).
    static void registerNib();

    // Loads the interface, makes the browser view the scroll view's document and the play extension.
    OVMusicBrowserController();
    ~OVMusicBrowserController() override;

    void setLocalBrowserFactory(BrowserFactory factory) { localBrowserFactory_ = std::move(factory); }

    // Outlets (the interface sets them).
    void setBrowserContainerView(std::shared_ptr<ui::View> view) { browserContainerView_ = std::move(view); }
    void setBrowserView(std::shared_ptr<OVCustomBackgroundView> view) { browserView_ = std::move(view); }
    void setBrowserScrollView(std::shared_ptr<ui::ScrollView> view) { browserScrollView_ = std::move(view); }
    void setRootContainerView(std::shared_ptr<OVCustomBackgroundView> view) { rootContainerView_ = std::move(view); }
    const std::shared_ptr<ui::ScrollView>& browserScrollView() const { return browserScrollView_; }
    // The interface has connected the outlets: the panel and browser colours, the dark look.
    void awakeFromNib();

    const std::vector<std::shared_ptr<OVMusicBrowser>>& browsers() const { return browsers_; }
    const std::vector<std::shared_ptr<OVPlayExtension>>& extensions() const { return extensions_; }
    int64_t rootDataRequestedBrowserCount() const { return rootDataRequestedBrowserCount_; }
    const std::optional<fnd::Dictionary>& lastSelectedRootId() const { return lastSelectedRootId_; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& browserContainerConstraint() const {
        return browserContainerConstraint_;
    }

    // ---- The panel.
    std::shared_ptr<ui::View> browserContainerView() override { return browserContainerView_; }
    void loadBrowsers(const std::optional<OVMediaItemRef>& item) override;
    void layoutBrowserView(double height) override;
    void selectSource(const fnd::Dictionary& selection, const std::optional<OVMediaItemRef>& item) override;
    void refreshLocalPlaylists() override;
    std::optional<int16_t> selectedSourceType() const override;
    // On to the local browser, the one that edits playlists.
    void addNewPlaylist() override;
    // Reads the selected collection again in the browsers of the selected row's source.
    void reloadSelectedCollection();

    // ---- The browsers' client.
    void rootColumnDidLoad(const std::shared_ptr<OVMusicLibraryColumn>& column, OVMusicBrowser& browser) override;
    void rootDataDidLoad(OVMusicBrowser& browser) override;
    std::shared_ptr<ui::View> browserView() override;
    std::shared_ptr<ui::View> rootContainerView() override;
    void didInsertRows(int64_t count, OVMusicLibraryColumn& column) override;
    void didRemoveRows(int64_t count, OVMusicLibraryColumn& column) override;

    // ---- The browsers' delegate.
    std::shared_ptr<OVBrowserSourceColumn> rootColumn() const override { return rootColumn_; }
    bool isBrowserLoaded() const override { return isBrowserLoaded_; }

private:
    void attachRootColumns();
    void shiftSelections(int64_t count, OVMusicLibraryColumn& column, bool down);
    void reloadSelectedPlaylist(OVMusicBrowser& browser);

    std::shared_ptr<ui::View> browserContainerView_;
    std::shared_ptr<OVCustomBackgroundView> browserView_;
    std::shared_ptr<ui::ScrollView> browserScrollView_;
    std::shared_ptr<OVCustomBackgroundView> rootContainerView_;
    std::vector<std::shared_ptr<OVMusicBrowser>> browsers_;
    std::vector<std::shared_ptr<OVPlayExtension>> extensions_;
    int64_t rootDataRequestedBrowserCount_ = 0;
    std::optional<fnd::Dictionary> lastSelectedRootId_;
    std::shared_ptr<OVBrowserSourceColumn> rootColumn_;
    bool isBrowserLoaded_ = false;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> browserContainerConstraint_;
    BrowserFactory localBrowserFactory_;
};
