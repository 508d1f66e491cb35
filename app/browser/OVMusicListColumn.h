#pragma once

#include "app/browser/OVMusicLibraryColumn.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/controls/OVCustomTableDelegate.h"
#include "app/controls/OVResponderChainViewDelegate.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexSet.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class Event;
class Menu;
class PopUpButtonItem;
class ScrollView;
class View;
} // namespace ui

class OVCustomTableView;
class OVFinderPickerVM;
class OVMediaItem;
class OVMusicListDragAndDrop;
class OVMusicListHeader;
class OVMusicListMenus;
class OVMusicListSortMenu;
class OVMusicListTableCell;

// The column that lists the songs of the collection chosen to its left (a playlist, "All Songs", a smart list, a
// Music-library playlist): a header over a table of song rows. A double click or Return plays the selected row
// through the browser; the row of the player's active song follows the player; the context menus, the sort
// pop-up and dragging rows in and out are split into their own classes, which the column owns. Edits go to the
// library action delegate; the column changes its rows only when told (showItems, removeItems, itemsAdded).
//
// Make it with make(): the views come from the interface "OVTableViewColumn" with the column as owner, and the
// completions of the header, the picker and the menus hold the column weakly. Main thread only.
class OVMusicListColumn : public OVMusicLibraryColumn,
                          public ui::TableViewDataSource,
                          public ui::TableViewDelegate,
                          public OVCustomTableDelegate,
                          public OVResponderChainViewDelegate,
                          public std::enable_shared_from_this<OVMusicListColumn> {
public:
    static constexpr const char* kNibName = "OVTableViewColumn";
    static constexpr const char* kMusicCellIdentifier = "MusicCell";
    static constexpr const char* kRadioStationCellIdentifier = "RadioStationCell";
    static constexpr const char* kDefaultArtwork = "default_album_art_Q";
    static constexpr double kRowHeight = 70;
    static constexpr double kArtworkCornerRadius = 2;
    // Keys the table hands over before it moves its selection.
    static constexpr uint16_t kDeleteKey = 51;
    static constexpr uint16_t kForwardDeleteKey = 117;
    static constexpr uint16_t kReturnKey = 36;

    // A column with its views loaded and awake, observing the player.
    static std::shared_ptr<OVMusicListColumn> make();
    // Registers the interface "OVTableViewColumn" (make does it too).
    static void registerNib();

    OVMusicListColumn();
    ~OVMusicListColumn() override;

    // The browser that edits the library (the local browser); none: the edit actions do nothing.
    std::weak_ptr<OVMusicLocalLibraryAction> libraryActionDelegate;

    // Outlets (set by the interface).
    std::shared_ptr<ui::View> columnContainerView;
    std::shared_ptr<OVCustomTableView> tableView;
    std::shared_ptr<OVMusicListHeader> header;

    // ---- Operations of the column base.
    std::shared_ptr<ui::View> containerView() override { return columnContainerView; }
    ui::View* focusView() override;
    // Shows the items when every one is present (else the rows stay), then brings the menus' remove and delete
    // items up to date.
    void showItems(const OVLibraryItems& items) override;
    // Selects, reveals and focuses the first row whose identifier is the item's.
    void selectItem(const OVLibraryItems& items, const OVLibraryItem& item) override;
    void refreshHeader(const OVLibraryItem& item) override;
    void clear() override;
    void unload() override;

    // ---- Called by the local browser.
    // Every row of each item's identifier goes; the selection moves to the row that took the highest selected
    // row's place (or the new last row), none when no rows are left.
    void removeItems(const OVLibraryItems& items);
    // Songs were added to the shown collection: sorted lists are shown again by the source, a list in its own
    // order appends them.
    void itemsAdded(const OVLibraryItems& items);

    // ---- State.
    // The rows, in display order.
    const OVLibraryItems& dataContents() const { return dataContents_; }
    // The rows the column has put into a selected look; rebuilt on every selection change.
    const ui::IndexSet& selectedIndices() const { return selectedIndices_; }
    // The rows of selectedIndices that are rows of dataContents, in ascending order.
    OVLibraryItems selectedItems() const;
    // The media item of a row of dataContents; nullptr outside it or when the row is not a song.
    std::shared_ptr<OVMediaItem> mediaItemAtRow(int64_t row) const;
    // The first row whose item has the identifier; -1 when none.
    int64_t rowOfIdentifier(const std::string& identifier) const;
    OVMusicListMenus& menus() { return *menus_; }
    OVMusicListDragAndDrop& dragAndDrop() { return *dragAndDrop_; }
    OVMusicListSortMenu& sortMenu() { return *sortMenu_; }
    OVFinderPickerVM& finderVM() { return *finderVM_; }

    // ---- Header contents (the header class draws; the column says what it shows).
    void updateHeader();
    void clearHeader();

    // ---- Selection and the player.
    // Every selected-looking row that is on screen goes back to rest; selectedIndices empties.
    void clearRowStates();
    void selectionChanged();
    // Scrolls the player's active song's row into view.
    void scrollToActiveItem();
    // The row of the item's identifier takes the player's state (title colour, buttons, play/pause image).
    void refreshRowPlayState(const std::shared_ptr<OVDataStoreItem>& item);
    void refreshRowPlayState(const std::string& identifier);
    // Selects the row alone unless it is already among the selected rows (first making the table first responder).
    void selectRowForMenu(int64_t row);

    // ---- Playing.
    // Finds the item's row by identifier, selects it for a menu and plays or pauses through the browser.
    void playOrPause(const std::shared_ptr<OVMediaItem>& item, bool play);
    // Double click and Return: the selected row's song.
    void playSelectedRow();
    // Play All: the first row's song, from the rows (not from a cell), without selecting it.
    void playFirstItem();

    // ---- Actions.
    void didDoubleClick(ui::ActionTarget* sender);
    void playAllSongs(ui::ActionTarget* sender);
    void addSongs(ui::ActionTarget* sender);
    void playPauseItem(ui::Button* sender);
    void moreButtonClicked(ui::Button* sender);
    void sort(ui::ActionTarget* sender);
    void applySort(const ui::PopUpButtonItem& item);

    // ---- Table data source and delegate.
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::optional<double> tableViewHeightOfRow(ui::TableView& table, int row) override;
    bool tableViewShouldSelectRow(ui::TableView& table, int row) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    void tableViewSelectionDidChange(const Notification& notification) override;
    bool tableViewWriteRowsWithIndexes(ui::TableView& table, const ui::IndexSet& rows,
                                       ui::Pasteboard& pasteboard) override;
    void tableViewDraggingSessionWillBeginAtPoint(ui::TableView& table, ui::DraggingSession& session, ui::Point point,
                                                  const ui::IndexSet& rows) override;
    void tableViewDraggingSessionEndedAtPoint(ui::TableView& table, ui::DraggingSession& session, ui::Point point,
                                              ui::DragOperation operation) override;
    ui::DragOperation tableViewValidateDrop(ui::TableView& table, ui::DraggingInfo& info, int row,
                                            ui::TableViewDropOperation operation) override;
    bool tableViewAcceptDrop(ui::TableView& table, ui::DraggingInfo& info, int row,
                             ui::TableViewDropOperation operation) override;

    // ---- The table's own delegate calls and the header's click.
    std::shared_ptr<ui::Menu> customTableMenu(const ui::Event& event) override;
    void customTableKeyDown(const ui::Event& event) override;
    bool customTableShowsDropFeedback() override;
    void responderChainViewClicked(bool clicked) override;

    // For the interface: the views are connected.
    void awakeFromNib();

private:
    // One song row: texts, artwork, colours, the play/pause button's item; late answers for a reused cell dropped.
    std::shared_ptr<ui::View> makeRowView(int row);
    void registerPlayerObservers();
    void playerItemChanged(const Notification& notification);
    void playbackStateChanged(const Notification& notification);

    OVLibraryItems dataContents_;
    ui::IndexSet selectedIndices_;
    std::unique_ptr<OVFinderPickerVM> finderVM_;
    std::unique_ptr<OVMusicListMenus> menus_;
    std::unique_ptr<OVMusicListDragAndDrop> dragAndDrop_;
    std::unique_ptr<OVMusicListSortMenu> sortMenu_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<fnd::NotificationCenter::Observation>> observations_;
};
