#pragma once

#include "app/browser/OVTableColumn.h"
#include "app/controls/OVCustomTableDelegate.h"

#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ScrollView;
class TextField;
} // namespace ui
class OVMediaItem;
class OVStationColumnCell;

// The column of radio stations (a country's, a collection's, the popular or local ones): 68-point station rows
// filled page by page, with a loading row under the last station while the next page is on its way. Selecting a
// row only marks it; a double click, Return or the row's button plays through the browser, and the row of the
// player's station follows the player. When a live scroll ends at the bottom and the browser says more pages
// exist, the column asks for the next one; the loading row goes at the next scroll end after the last page.
// Stations cannot be dragged and nothing can be dropped. Logos come from the radio logo cache and land only on a
// row that still shows their station.
//
// Make it with make(); main thread only.
class OVRadioStationColumn : public OVTableColumn,
                             public OVCustomTableDelegate,
                             public std::enable_shared_from_this<OVRadioStationColumn> {
public:
    static constexpr const char* kNibName = "OVRadioStationColumn";
    static constexpr const char* kLoadingCellIdentifier = "LoadingCell";
    static constexpr const char* kNoDescriptionKey = "No Description Available";
    static constexpr const char* kSourceTitle = "Radio";
    // Posted by the platform's scroll views when a live scroll ends (the table's enclosing scroll view).
    static constexpr const char* kDidEndLiveScrollNotification = "NSScrollViewDidEndLiveScrollNotification";
    static constexpr uint16_t kReturnKey = 36;
    static constexpr double kRowHeight = 68;

    static std::shared_ptr<OVRadioStationColumn> make(double width = 560, double height = 577);

    OVRadioStationColumn();
    ~OVRadioStationColumn() override;

    // Outlets.
    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::TextField> sourceTitle;

    bool shouldShowProgress() const { return shouldShowProgress_; }

    // ---- The column base (showItems appends the page's stations).
    void refreshHeader(const OVLibraryItem& item) override;
    void reloadItem(const OVLibraryItem& item) override { refreshHeader(item); }
    void clear() override;
    void unload() override;

    // ---- The table (the loading row after the stations).
    int numberOfRowsInTableView(ui::TableView& table) override;
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn* column,
                                                          int row) override;
    void tableViewSelectionDidChange(const ui::TableViewDelegate::Notification& notification) override;
    void customTableKeyDown(const ui::Event& event) override;

    // ---- Actions.
    void didDoubleClick(ui::ActionTarget* sender);
    // A row's button: tag 0 plays (and becomes 1), tag 1 pauses (and becomes 0).
    void playPauseItem(ui::ActionTarget* sender);
    // The end of a live scroll: the next page, or the loading row goes.
    void scrollViewDidEnd();
    // The player's notices.
    void updateUI(const fnd::NotificationCenter::Notification& notification);
    void updatePlayPauseControl(const fnd::NotificationCenter::Notification& notification);

private:
    void playSelectedRow();
    void toggle(const std::shared_ptr<OVMediaItem>& station, bool play);
    int rowOfIdentifier(const std::string& identifier) const;
    OVStationColumnCell* visibleCell(int row) const;
    void refreshRow(const std::string& identifier);
    void fillCell(OVStationColumnCell& cell, int row);

    bool shouldShowProgress_ = false;
    std::shared_ptr<fnd::NotificationCenter::Observation> itemObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> stateObservation_;
    std::shared_ptr<fnd::NotificationCenter::Observation> scrollObservation_;
};
