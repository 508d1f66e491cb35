#pragma once

#include "app/musicviews/CustomMuiscTableDelegate.h"
#include "app/musicviews/OVLocalMusicMenuViewDatasource.h"
#include "app/musicviews/OVLocalMusicMenuViewDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

class CustomMusicTableview;
class OVCustomBackgroundView;
class OVDataStoreItem;
class OVLocalMusicMenuView;
class OVMediaItem;
class OVMusicHeaderCell;
class OVMusicPlayerQueue;
class OVMusicQueueCell;
class OVPlayerControl;

namespace sys {
class UrlOpener;
}
namespace ui {
class Button;
class ImageView;
class Menu;
class MenuItem;
class TextField;
class View;
} // namespace ui

// The up-next panel shown in the player bar's queue pop-over: one table with a header row per non-empty list (the
// user's "Up Next" list first, then "Next From: " and the active collection's name) and the items below each. From
// it the user plays or pauses an item, removes one, clears a list, reveals an item's file, adds it to a playlist
// and reorders items within a list by dragging; with both lists empty it shows an empty state instead.
//
// Rows: with U user items and N up-next items, row 0 is a header; rows 1...U are user items 0...U-1; row U+1 is the
// second header (when both lists have items); the rows after it are up-next items U...U+N-1. Items are numbered over
// the two lists joined, user list first, as the queue's itemAtQueueIndex numbers them.
//
// Main thread only. Make it through std::make_shared: the menu and the queue's answers hold it weakly.
class OVMusicPlayerController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public CustomMuiscTableDelegate,
                                public OVLocalMusicMenuViewDelegate,
                                public OVLocalMusicMenuViewDatasource {
public:
    static constexpr const char* kNibName = "OVMusicPlayerQueueList";
    // The class name the player bar makes its up-next panel by.
    static constexpr const char* kClassName = "OVMusicPlayerController";
    static constexpr const char* kRowPasteboardType = "private.table-row";
    static constexpr double kHeaderRowHeight = 42;
    static constexpr double kItemRowHeight = 68;
    static constexpr double kWidth = 287;
    static constexpr double kHeight = 330;

    // Notices.
    static constexpr const char* kShouldUpdatePlayerUINotification = "shouldUpdatePlayerUINotification";
    static constexpr const char* kMusicQueuePlaybackCompletedNotification = "musicQueuePlaybackCompleted";
    static constexpr const char* kReloadPlayerQueueListNotification = "reloadPlayerQueueList";
    static constexpr const char* kPlaybackDidCompletedNotification = "orvoPlaybackDidCompleted";
    static constexpr const char* kSourceIndexKey = "mediaItemSourceIndex";
    static constexpr const char* kDestIndexKey = "mediaItemDestIndex";

    // Texts.
    static constexpr const char* kUpNextTitle = "Up Next";
    static constexpr const char* kNextFromTitle = "Next From: ";
    static constexpr const char* kNoDescription = "No Description Available";
    static constexpr const char* kNoSongsText = "No upcoming songs";
    static constexpr const char* kPlayImage = "Play_Normal";
    static constexpr const char* kDefaultArtwork = "default_album_art_Q";
    // Between an item's album and its artist.
    static constexpr const char* kAlbumArtistSeparator = " \u2014 ";

    // Header tags (the queue's section numbers).
    static constexpr int kUpNextTag = 0;
    static constexpr int kUserUpNextTag = 1;
    static constexpr int kActiveItemTag = 2;

    // Shows the player's active item with autoplay. Empty: the router's player bar, when there is one.
    using ShowActiveItem = std::function<void(bool shouldAutoPlay)>;
    // Pops a context menu up for an event, anchored to a view (tests record instead).
    using MenuPresenter = std::function<void(const std::shared_ptr<ui::Menu>&, const ui::Event&, ui::View&)>;

    // The shared queue and view model unless given.
    explicit OVMusicPlayerController(std::shared_ptr<OVMusicPlayerQueue> queue = nullptr,
                                     std::shared_ptr<OVPlayerControl> playerVM = nullptr);
    ~OVMusicPlayerController() override;

    const std::shared_ptr<OVMusicPlayerQueue>& musicPlayerQueue() const { return musicPlayerQueue_; }
    const std::shared_ptr<OVPlayerControl>& playerVM() const { return playerVM_; }
    const std::shared_ptr<OVLocalMusicMenuView>& menuVC() const { return menuVC_; }

    void setShowActiveItem(ShowActiveItem show) { showActiveItem_ = std::move(show); }
    void setMenuPresenter(MenuPresenter presenter) { menuPresenter_ = std::move(presenter); }
    // Reveals files; a user's session opener unless given.
    void setUrlOpener(std::shared_ptr<sys::UrlOpener> opener) { urlOpener_ = std::move(opener); }

    // Outlets, set by the interface.
    std::weak_ptr<CustomMusicTableview> tableView;
    std::shared_ptr<ui::TextField> noSongLabel1;
    std::shared_ptr<ui::View> XASLaunchView;
    std::shared_ptr<ui::View> emptySongView;
    std::shared_ptr<ui::ImageView> xasNoSongImg;
    std::shared_ptr<ui::TextField> xasGetStarted;
    std::shared_ptr<ui::TextField> xasorvoText;
    std::shared_ptr<ui::TextField> xasPickASongText1;
    std::shared_ptr<ui::TextField> xasPickASongText2;
    std::shared_ptr<ui::TextField> xasPickASongText3;

    // Drag and selection state.
    int64_t activeItemIndex() const { return activeItemIndex_; }
    int64_t sourceDragIndex() const { return sourceDragIndex_; }
    int64_t destDragIndex() const { return destDragIndex_; }
    const std::set<int>& selectedIndices() const { return selectedIndices_; }

    // Row arithmetic over the queue as it is now.
    bool isHeaderRow(int row) const;
    // The item index a row stands for (a header maps like the item row before it: row 0 to -1).
    int64_t itemIndexForRow(int row) const;
    // The row of an item index with `userCount` user items.
    static int rowForItemIndex(int64_t index, int64_t userCount);

    // ---- Table data source and delegate.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    bool tableViewIsGroupRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::PasteboardItem> tableViewPasteboardWriterForRow(ui::TableView& table, int row) override;
    void tableViewDraggingSessionWillBeginAtPoint(ui::TableView& table, ui::DraggingSession& session, ui::Point point,
                                                  const ui::IndexSet& rows) override;
    ui::DragOperation tableViewValidateDrop(ui::TableView& table, ui::DraggingInfo& info, int row,
                                            ui::TableViewDropOperation operation) override;
    bool tableViewAcceptDrop(ui::TableView& table, ui::DraggingInfo& info, int row,
                             ui::TableViewDropOperation operation) override;
    void tableViewDraggingSessionEndedAtPoint(ui::TableView& table, ui::DraggingSession& session, ui::Point point,
                                              ui::DragOperation operation) override;
    void tableViewSelectionDidChange(const Notification& notification) override;

    // ---- Actions.
    void clearItems(ui::Button* sender);
    void playPauseItem(ui::Button* sender);
    void playPauseButtonClick(ui::Button* sender);
    void removeButtonClick(ui::Button* sender);
    void moreButtonClicked(ui::Button* sender);
    void playSelectedItem();
    // Delete and Forward Delete remove the selected item; Return plays it.
    void keyDown(const ui::Event& event) override;

    // ---- The context menu.
    std::shared_ptr<ui::Menu> contextMenuForEvent(const ui::Event& event) override;
    void playSelectedFromMenu() override;
    void showSelectedInFinder() override;
    void removeSelectedItem() override;
    void addSelectedItemToPlaylist(ui::MenuItem& item) override;

    // ---- Own operations.
    void updateQueueViews(bool reload);
    void showEmptyState();
    void configureHeaderCell(OVMusicHeaderCell& cell, int row);
    void configureQueueCell(OVMusicQueueCell& cell, const std::shared_ptr<OVMediaItem>& item);
    void clearSelectionStates();
    // The item's row slides out, then the table reloads.
    void finishRowRemoval(int64_t itemIndex, int64_t userCount, bool clearSelection);
    void performRowMove(int sourceRow, int destRow);

    // An item's description line: album and artist, or "No Description Available".
    static std::string descriptionOfItem(const OVMediaItem& item);

    void viewDidLoad() override;
    void viewWillAppear() override;

    static void registerNib();
    // Registers the nib and the class name, answering a new panel over the shared queue and view model.
    static void registerClass();

private:
    void setUpViews();
    void registerObservers();
    void refreshQueueList();
    void refreshTableViewCell(const Notification& notification);
    // The selected row's item cell and its item (the item may be absent).
    OVMusicQueueCell* selectedQueueCell() const;
    std::shared_ptr<OVMediaItem> itemOfSelection() const;
    void playItem(const std::shared_ptr<OVMediaItem>& item);
    void removeItemAtIndex(int64_t itemIndex, bool clearSelection);
    // Selects the row under a point of the table, unless it is already selected.
    void selectRowAtEvent(const ui::Event& event);
    void showActiveItemInPlayer();
    void presentMenu(const std::shared_ptr<ui::Menu>& menu, const ui::Event& event, ui::View& anchor);
    std::shared_ptr<CustomMusicTableview> table() const { return tableView.lock(); }
    int64_t userCount() const;
    sys::UrlOpener& urlOpener();

    std::shared_ptr<OVMusicPlayerQueue> musicPlayerQueue_;
    std::optional<std::pair<int64_t, int64_t>> objectRange_;
    std::shared_ptr<OVDataStoreItem> currentDraggedObject_;
    int64_t activeItemIndex_ = -1;
    bool shouldIgnoreSelectionChange_ = false;
    int64_t sourceDragIndex_ = -1;
    int64_t destDragIndex_ = -1;
    std::set<int> selectedIndices_;
    std::shared_ptr<OVPlayerControl> playerVM_;
    std::shared_ptr<OVLocalMusicMenuView> menuVC_;

    ShowActiveItem showActiveItem_;
    MenuPresenter menuPresenter_;
    std::shared_ptr<sys::UrlOpener> urlOpener_;
    uint64_t artworkRequests_ = 0;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
    // Answers that arrive after the panel went find nobody.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
