#pragma once

#include "app/controls/OVCustomSearchFieldDelegate.h"
#include "app/controls/OVCustomTableDelegate.h"
#include "app/musicviews/OVSearchPanel.h"
#include "app/search/OVSearchServices.h"
#include "app/search/OVSearchTab.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Action.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class OVColorBorderView;
class OVCustomSearchField;
class OVCustomTableView;
class OVInDeterminateCircularProgress;
class OVMusicListTableCell;
class OVSettingsButton;
class OVStationColumnCell;
class OVStoreFetchRequest;
class OVTextButton;

namespace ui {
class Button;
class Event;
class LayoutConstraint;
class Menu;
class MenuItem;
class SearchField;
class TextField;
class View;
} // namespace ui

// The player's search pop-over (interface "OVSearchListView"): a search field, the "Radio" and "My Playlists" tabs
// and one table. The library tab searches the Music library's songs, then the stored items, at every keystroke;
// the radio tab asks the catalogue once the text has rested for half a second. An empty field lists the tab's recent
// searches. A result can be played, paused, queued, added to a playlist or shown in the library browser.
//
// Every search carries the tab and a generation: an answer for another tab, or for a search that a newer keystroke,
// a tab switch or a clear has overtaken, is dropped, and a tab switch cancels the other tab's pending work. Playing
// follows the item's own kind, so a song never reaches the radio queue.
//
// Definitions: OVSearchController.cpp (state, set-up, tabs, searches, recents), OVSearchControllerTable.cpp (rows,
// cells, selection, playback, play state), OVSearchControllerMenus.cpp (the row menu), OVSearchListViewNib.cpp (the
// interface). Main thread only; make it with std::make_shared (completions hold it weakly).
class OVSearchController : public OVSearchPanel,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public OVCustomSearchFieldDelegate,
                           public OVCustomTableDelegate {
public:
    static constexpr const char* kNibName = "OVSearchListView";
    static constexpr double kWidth = 281;
    static constexpr double kHeight = 326;

    // Row heights.
    static constexpr double kRecentRowHeight = 30;
    static constexpr double kResultRowHeight = 65;
    static constexpr double kLoginRowHeight = 200;
    // The catalogue is asked once the text has stayed unchanged this long.
    static constexpr double kRadioSearchDelay = 0.5;
    static constexpr double kTopButtonHeight = 14;

    // Cell identifiers.
    static constexpr const char* kRadioLoginCellIdentifier = "RadioLoginCell";
    static constexpr const char* kRecentSearchCellIdentifier = "RecentSearchCell";
    static constexpr const char* kMusicCellIdentifier = "MusicCell";
    static constexpr const char* kStationCellIdentifier = "StationCell";

    // Notices observed.
    static constexpr const char* kArrowKeyDownNotification = "ovArrowKeyDownEventsOfSearch";
    static constexpr const char* kArrowMouseDownNotification = "ovArrowMouseDownEventsOfSearch";
    static constexpr const char* kPlaybackStateChangeNotification = "ovPlayerPlaybackStateChangeNotification";
    static constexpr const char* kPlayerItemDidChangeNotification = "OVPlayerItemDidChangeNotification";
    static constexpr const char* kPlayerItemKey = "OVPlayerItem";

    // Texts.
    static constexpr const char* kRadioTitle = "Radio";
    static constexpr const char* kLibraryTitle = "My Playlists";
    static constexpr const char* kSearchPlaceholder = "Search";
    static constexpr const char* kNoRecentText = "No recent searches.";
    static constexpr const char* kNoResultText = "No search result";
    static constexpr const char* kClearHistoryTitle = "Clear Search History";
    static constexpr const char* kLoginDescription = "Join Orvo to access Radio";
    static constexpr const char* kSignUpTitle = "Sign Up";
    static constexpr const char* kNoDescription = "No Description Available";
    static constexpr const char* kAlbumArtistSeparator = " \u2014 ";
    static constexpr const char* kDefaultArtwork = "default_album_art_Q";
    static constexpr const char* kPlayNormalImage = "Play_Normal";
    static constexpr const char* kPlaySelectedImage = "Play_Selected";
    static constexpr const char* kPauseNormalImage = "Pause_Normal";
    static constexpr const char* kPauseSelectedImage = "Pause_Selected";

    // Row menu.
    static constexpr const char* kSelectedKey = "Selected";
    static constexpr const char* kSelectedPlaylistKey = "SelectedPlaylist";
    static constexpr const char* kAllSongs = "All Songs";
    static constexpr const char* kMyMusicTitle = "My Music";
    static constexpr const char* kMusicTitle = "Music";
    static constexpr const char* kITunesMusicTitle = "iTunes Music";
    static constexpr const char* kPlayNextTitle = "Play Next";
    static constexpr const char* kAddToUpNextTitle = "Add to Up Next";
    static constexpr const char* kAddToPlaylistTitle = "Add to Playlist";
    static constexpr const char* kViewInTitle = "View in";
    static constexpr int kViewInHeaderTag = -1;

    // A row: a recent-search text, or a result.
    using Row = std::variant<std::string, std::shared_ptr<OVDataStoreItem>>;
    // Pops a context menu up for an event over a view (tests record instead).
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>&, const ui::Event&, ui::View&)>;

    // Empty entries of `services` take the program's own.
    explicit OVSearchController(OVSearchServices services = {});
    ~OVSearchController() override;

    static void registerNib();
    // Registers the interface and the class name "OVSearchListView".
    static void registerClass();

    // ---- State.
    const std::vector<Row>& dataContents() const { return dataContents_; }
    int64_t selectedIndex() const { return selectedIndex_; }
    bool hasRecentSearchMode() const { return hasRecentSearchMode_; }
    OVSearchTab activeTab() const { return activeTab_; }
    const std::shared_ptr<void>& searchRequest() const { return searchRequest_; }
    bool isRadioSearchScheduled() const { return scheduledSearch_ != 0; }
    OVSearchServices& services() { return services_; }
    void setMenuPresenter(MenuPresenter presenter) { menuPresenter_ = std::move(presenter); }
    // Hides the pop-over the search is shown in; without it the delegate (the player bar) is asked.
    void setHidePopover(std::function<void()> hide) { hidePopover_ = std::move(hide); }

    // ---- Outlets, set by the interface.
    std::weak_ptr<OVCustomTableView> tableView;
    std::shared_ptr<ui::Menu> mainMenu;
    std::shared_ptr<ui::Menu> playlistMenu;
    std::shared_ptr<ui::Menu> viewInMenu;
    std::shared_ptr<ui::TextField> noRecentLabel;
    std::shared_ptr<ui::TextField> noSerachResultLabel;
    std::shared_ptr<OVTextButton> topButton;
    std::shared_ptr<ui::LayoutConstraint> topButtonHeightContraint;
    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicator;
    std::weak_ptr<OVSettingsButton> radioButton;
    std::weak_ptr<OVSettingsButton> localLibraryButton;
    // The panel's searchField is an OVCustomSearchField, its searchContainer an OVColorBorderView.
    std::weak_ptr<ui::Button> cancelSearchButton;

    // ---- Actions.
    void radioSearchAction(ui::ActionTarget* sender);
    void librarySearchAction(ui::ActionTarget* sender);
    void cancelSearch(ui::ActionTarget* sender);
    void didTapSearchButton(ui::ActionTarget* sender);
    // Runs the field's search, only while the main window is the key window.
    void searchItem(ui::ActionTarget* sender);
    void topButtonAction(ui::ActionTarget* sender);
    void showLoginPage(ui::ActionTarget* sender);
    void pausePlayButtonClicked(ui::Button* sender);
    void moreButtonClicked(ui::Button* sender);
    void didDoubleClick(ui::ActionTarget* sender);
    void playNextAction(ui::ActionTarget* sender);
    void addToUpNext(ui::ActionTarget* sender);
    void addItemToPlaylist(ui::MenuItem* sender);
    void showItemInCollection(ui::MenuItem* sender);
    // The bar's search button: the field's text searched on the active tab.
    void searchText(const std::string& text) override;

    // ---- Searching (OVSearchController.cpp).
    void runSearch();
    void searchLibrary(const std::string& text);
    void searchRadio(const std::string& text);
    // The delayed catalogue search; only the controller schedules it.
    void searchItems(const std::string& text);
    void showResults(std::vector<std::shared_ptr<OVDataStoreItem>> items);
    void showRecentSearches(const std::vector<std::string>& texts);
    void showEmptyRadioList();
    void showProgress();
    void hideProgress();
    void updateTabButtons(bool libraryActive);
    void updateTopButton();
    void updateClearHistoryButton();
    void clearRecentSearches();
    void setUpSearchField();
    void setSearchFieldEnabled(bool enabled);
    bool isRadioAvailable() const;
    // Reloads the table (the top button first, as every reload does).
    void reloadTable();

    // ---- OVCustomSearchFieldDelegate.
    void searchFieldTextDidChange() override;

    // ---- Table (OVSearchControllerTable.cpp).
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    void tableViewSelectionDidChange(const Notification& notification) override;
    void clearSelection();
    // Selects the first row showing the item, unless it is the selected row already.
    void selectRow(const std::shared_ptr<OVDataStoreItem>& item);
    void playResult(const std::shared_ptr<OVDataStoreItem>& item);
    void refreshPlayState(const std::shared_ptr<OVDataStoreItem>& item);
    void refreshPlayState(const std::string& identifier);
    // A song's description line: album and artist, or "No Description Available".
    static std::string descriptionOfItem(const OVMediaItem& item);

    // ---- Menus (OVSearchControllerMenus.cpp).
    std::shared_ptr<ui::Menu> customTableMenu(const ui::Event& event) override;
    void customTableKeyDown(const ui::Event& event) override;
    void localizeMenuTitles();
    void rebuildMenus();

    void viewDidLoad() override;

private:
    void registerObservers();
    void setUpViews();
    // Starts a new search generation: answers of earlier ones are dropped from now on.
    uint64_t nextGeneration() { return ++generation_; }
    bool isCurrent(OVSearchTab tab, uint64_t generation) const {
        return tab == activeTab_ && generation == generation_;
    }
    void cancelRadioWork();
    void resetSelection();
    // The results move up under the tabs while the top button's row is folded away.
    void applyTopButtonHeight(double height);
    void hidePopover();
    void cancelLibraryWork();
    std::string fieldText() const;
    void setFieldText(const std::string& text);
    void showCancelButton(bool shown);
    OVCustomSearchField* customField() const;
    OVColorBorderView* borderContainer() const;
    void addRecent(const std::string& name);
    std::shared_ptr<OVDataStoreItem> itemAtRow(int64_t row) const;
    std::weak_ptr<OVSearchController> weakSelf();

    // Cells (OVSearchControllerTable.cpp).
    void configureMusicCell(OVMusicListTableCell& cell, int row);
    void configureStationCell(OVStationColumnCell& cell, int row);
    void applyPlayState(ui::View& cell, const std::shared_ptr<OVDataStoreItem>& item);
    void handleKeyFocusNotification(const Notification& notification);
    void updateUI(const Notification& notification);
    void updatePlayPauseControl(const Notification& notification);

    // Menus (OVSearchControllerMenus.cpp).
    void selectRowAtEvent(const ui::Event& event);
    void applyTitle(ui::MenuItem& item, const std::string& title, double alpha = 1.0) const;
    std::shared_ptr<ui::MenuItem> makeViewInHeader() const;
    std::shared_ptr<ui::MenuItem> makeAllSongsEntry();
    void addContainingPlaylists(const std::shared_ptr<OVMediaItem>& item);
    void addItemsToPlaylist(OVSearchServices::Items items, std::shared_ptr<OVDataStoreItemCollection> playlist);
    void showItemInLibrary(const std::shared_ptr<OVDataStoreItemCollection>& collection, int64_t row);
    std::shared_ptr<ui::MenuItem> makePlaylistEntry(const std::shared_ptr<OVDataStoreItemCollection>& playlist,
                                                    int64_t row, ui::Action action);

    OVSearchServices services_;
    std::vector<Row> dataContents_;
    int64_t selectedIndex_ = -1;
    bool hasRecentSearchMode_ = false;
    OVSearchTab activeTab_ = OVSearchTab::library;
    std::shared_ptr<void> searchRequest_;
    std::shared_ptr<OVStoreFetchRequest> libraryRequest_;
    uint64_t scheduledSearch_ = 0;
    uint64_t generation_ = 0;
    // Each menu rebuild; a playlists answer for an older one is dropped.
    uint64_t menuGeneration_ = 0;
    MenuPresenter menuPresenter_;
    std::function<void()> hidePopover_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
