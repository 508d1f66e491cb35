#pragma once

#include "app/browser/OVBrowserSourceColumn.h"
#include "app/browser/OVMusicBrowser.h"
#include "app/browser/OVMusicBrowserClient.h"
#include "app/browser/OVMusicBrowserDelegate.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/browser/OVRadioExtensionDataSource.h"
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
class OVRadioExtension;

namespace ui {
class LayoutConstraint;
class ScrollView;
class View;
} // namespace ui

// The library browser under the player (class "OVMusicBrowserController"): it builds the browser's views from the
// interface "OVBrowserView", makes one browser per source and their shared source column, selects the remembered
// source entry once every source has loaded its root rows, and pins itself into the player's container. It is the
// browsers' client and delegate and the one route between them (row shifts in the shared outline, the Music
// library's requests for the user's own playlists, which it answers as an OVMusicLocalLibraryAction).
//
// The sources, in outline order: radio, the local library, the Music library. Each is made by its factory (the
// program's start-up sets the defaults; tests set their own); a source without a factory is left out. The radio
// gate (OVRadioExtension) has it rebuild the radio source after a sign-in or sign-out. Made through the class
// registry as a shared pointer; main thread only.
class OVMusicBrowserController : public OVBrowserPanel,
                                 public OVMusicBrowserClient,
                                 public OVMusicBrowserDelegate,
                                 public OVRadioExtensionDataSource,
                                 public OVMusicLocalLibraryAction,
                                 public std::enable_shared_from_this<OVMusicBrowserController> {
public:
    static constexpr const char* kNibName = "OVBrowserView";
    static constexpr const char* kClassName = "OVMusicBrowserController";
    static constexpr const char* kCollectionTypeKey = "CollectionType";
    static constexpr const char* kIdentifierKey = "Identifier";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr const char* kRadioLocal = "Local";
    static constexpr ui::Color kPanelColor = ui::Color::rgb(0.16015625, 0.16796875, 0.1875);
    static constexpr ui::Color kBrowserColor = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
    static constexpr double kRootColumnWidth = 216.0;

    using BrowserFactory = std::function<std::shared_ptr<OVMusicBrowser>()>;
    // One factory per source, in outline order; an empty one leaves its source out.
    struct BrowserFactories {
        BrowserFactory radio;
        BrowserFactory local;
        BrowserFactory musicLibrary;
    };

    // The factories every new controller starts with (the program's start-up sets them once).
    static void setDefaultBrowserFactories(BrowserFactories factories);
    static void setDefaultLocalBrowserFactory(BrowserFactory factory);
    // Registers the interface "OVBrowserView" (once per process).
    static void registerNib();

    // Loads the interface, makes the browser view the scroll view's document and the play extension.
    OVMusicBrowserController();
    ~OVMusicBrowserController() override;

    void setBrowserFactories(BrowserFactories factories) { factories_ = std::move(factories); }
    void setLocalBrowserFactory(BrowserFactory factory) { factories_.local = std::move(factory); }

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
    // The radio gate, made with the first load (it holds the controller weakly) and kept for the controller's life.
    const std::shared_ptr<OVRadioExtension>& radioExtension() const { return radioExtension_; }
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
    // On to the local browser, the one that edits playlists (also the local library action of that name).
    void addNewPlaylist() override;
    // The main menu's add-tracks command: the local section takes the focus from a text field, and a user playlist
    // or "All Songs" selected there opens the file picker for it.
    void showLocalSection() override;
    // Reads the selected entry's contents again when it belongs to the local library or the Music library.
    void reloadSelectedSource();

    // ---- The radio gate's data source (isBrowserLoaded is the delegate's).
    // Once loaded: the radio source is made anew in its place and, once its root list is in, "Local" (signed in) or
    // the local library's "All Songs" is selected.
    void rebuildSources(bool signedIn) override;

    // ---- The Music library's requests for the user's playlists, done by the local browser (none: nothing, a
    // new playlist's completion gets nullptr).
    void createPlaylist(std::function<void(Playlist)> completion) override;
    void addFiles(const MediaItems& items) override;
    void importDroppedFiles(const MediaItems& items, int64_t row) override;
    void addItemsToPlaylist(const MediaItems& items, const Playlist& playlist) override;
    void addItemsToPlaylistByIdentifier(const std::vector<std::string>& identifiers, const Playlist& playlist) override;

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
    std::shared_ptr<OVMusicBrowser> makeBrowser(const BrowserFactory& factory);
    void handLocalLibraryToMusicLibrary();
    void attachRootColumns();
    void shiftSelections(int64_t count, OVMusicLibraryColumn& column, bool down);
    void reloadSelectedPlaylist(OVMusicBrowser& browser);
    // The first browser of the local library, or nullptr; and its editing side.
    std::shared_ptr<OVMusicBrowser> localBrowser() const;
    std::shared_ptr<OVMusicLocalLibraryAction> localActions() const;

    std::shared_ptr<ui::View> browserContainerView_;
    std::shared_ptr<OVCustomBackgroundView> browserView_;
    std::shared_ptr<ui::ScrollView> browserScrollView_;
    std::shared_ptr<OVCustomBackgroundView> rootContainerView_;
    std::vector<std::shared_ptr<OVMusicBrowser>> browsers_;
    std::vector<std::shared_ptr<OVPlayExtension>> extensions_;
    std::shared_ptr<OVRadioExtension> radioExtension_;
    int64_t rootDataRequestedBrowserCount_ = 0;
    std::optional<fnd::Dictionary> lastSelectedRootId_;
    std::shared_ptr<OVBrowserSourceColumn> rootColumn_;
    bool isBrowserLoaded_ = false;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> browserContainerConstraint_;
    BrowserFactories factories_;
};
