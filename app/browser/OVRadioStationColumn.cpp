/*
 * Builds and drives the radio station list: a two-line header above a one-column table whose rows
 * come from the base class's dataContents(). make() wires the views, the cell factories and the
 * scroll observer, while the constructor subscribes to the player's notifications. Play requests
 * from the keyboard, a double click or a row button go through toggle() to the weakly held browser
 * in delegate, and player notifications come back through refreshRow() to the cell on screen.
 * shouldShowProgress_ links scroll handling to the row count, so a change to it shows only once
 * the table reloads.
 */
#include "app/browser/OVRadioStationColumn.h"

#include "app/browser/OVRadioLogoCache.h"
#include "app/browser/OVStationColumnCell.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVProgressIndicatorCell.h"
#include "app/director/OrvoMediaPlayer.h"
#include "app/media/OVMediaItem.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/radio/Radio.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

namespace {

constexpr ui::Color kListBackground = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
constexpr ui::Color kSourceTitleColor = ui::Color::rgb(0.66015625, 0.66015625, 0.6640625);
constexpr double kHeaderHeight = 80;
constexpr const char* kColumnIdentifier = "StationColumn";

// Without a main bundle the key itself is returned, so callers still get readable text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The flexible margin is the one below the label, so it keeps its distance from the top edge when
// the container grows, and its width follows the container.
std::shared_ptr<ui::TextField> titleLabel(ui::Rect frame, ui::Color color, double size) {
    auto label = ui::TextField::labelWithString({});
    label->setFrame(frame);
    label->setTextColor(color);
    label->setFont(OVFont::defaultLightFontWithSize(size));
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    label->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    return label;
}

} // namespace

std::shared_ptr<OVRadioStationColumn> OVRadioStationColumn::make(double width, double height) {
    auto column = std::make_shared<OVRadioStationColumn>();
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, width, height});
    // y runs upwards, so the header is measured down from the top: at the default height of 577
    // this label starts at 545, the next at 517, and the table takes 0 to 497, which leaves the
    // 80-point header free.
    column->sourceTitle = titleLabel({20, height - 32, width - 40, 20}, kSourceTitleColor, 14);
    column->sourceTitle->setStringValue(kSourceTitle);
    column->headerTitle = titleLabel({20, height - 60, width - 40, 24}, OVStationColumnCell::kWhite, 20);
    content->addSubview(column->sourceTitle);
    content->addSubview(column->headerTitle);

    // buildTable() has to come first, because the next lines read column->tableView and its first
    // table column.
    auto scroll = column->buildTable({0, 0, width, height - kHeaderHeight}, kColumnIdentifier, kListBackground);
    auto table = column->tableView;
    // The factories are stored in the table this column belongs to, so they hold it weakly and
    // read its width when a cell is made. The width given to make() serves once the column is
    // gone.
    std::weak_ptr<ui::TableColumn> weakColumn = table->tableColumns().front();
    table->registerViewFactory(OVStationColumnCell::kIdentifier, [weakColumn, width] {
        auto shown = weakColumn.lock();
        return OVStationColumnCell::makeCell(shown ? shown->width() : width);
    });
    table->registerViewFactory(kLoadingCellIdentifier, [weakColumn, width] {
        auto shown = weakColumn.lock();
        const double rowWidth = shown ? shown->width() : width;
        auto cell = std::make_shared<OVProgressIndicatorCell>(ui::Rect{0, 0, rowWidth, kRowHeight});
        cell->setIdentifier(kLoadingCellIdentifier);
        // Centres the 24-point spinner: in a row 560 wide and 68 high it lands at (268, 22).
        auto spinner = std::make_shared<OVInDeterminateCircularProgress>(
            ui::Rect{(rowWidth - 24) / 2, (kRowHeight - 24) / 2, 24, 24});
        cell->addSubview(spinner);
        // Being a subview is not enough: tableViewViewForTableColumn() reaches the spinner through
        // progressIndicator() to start it.
        cell->setProgressIndicator(spinner);
        return cell;
    });
    // The target is a raw pointer that does not keep the column alive, so unload() has to clear it
    // before the column goes.
    table->setTarget(column.get());
    table->setDoubleAction(ui::Action("didDoubleClick:", &OVRadioStationColumn::didDoubleClick));
    content->addSubview(scroll);

    column->columnContainerView = content;
    column->scrollView = scroll;
    // A strong capture would let the notification center keep the column alive, and the destructor
    // that removes the observation would never run. The observer is added here and not in the
    // constructor because the scroll view exists only now.
    std::weak_ptr<OVRadioStationColumn> weak = column;
    auto& center = fnd::NotificationCenter::defaultCenter();
    column->scrollObservation_ =
        center.addObserver(kDidEndLiveScrollNotification, scroll.get(), nullptr, [weak](const auto&) {
            if (auto self = weak.lock()) {
                self->scrollViewDidEnd();
            }
        });
    return column;
}

OVRadioStationColumn::OVRadioStationColumn()
    : OVTableColumn(OVMusicDataStoreType::OVMusicDataStoreTypeRadio, kRowHeight) {
    // weak_from_this() is still empty during construction, so these callbacks capture this
    // directly. That holds because the destructor removes both observations before the members go.
    auto& center = fnd::NotificationCenter::defaultCenter();
    itemObservation_ = center.addObserver(OrvoMediaPlayer::kPlayerItemDidChangeNotification, nullptr, nullptr,
                                          [this](const auto& notification) { updateUI(notification); });
    stateObservation_ = center.addObserver(OrvoMediaPlayer::kPlaybackStateChangeNotification, nullptr, nullptr,
                                           [this](const auto& notification) { updatePlayPauseControl(notification); });
}

OVRadioStationColumn::~OVRadioStationColumn() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.remove(itemObservation_);
    center.remove(stateObservation_);
    center.remove(scrollObservation_);
    // Inside a destructor the call resolves to this class's unload(), which takes the raw target
    // out of the table.
    unload();
}

// A null item keeps the previous title instead of blanking it.
void OVRadioStationColumn::refreshHeader(const OVLibraryItem& item) {
    if (headerTitle && item) {
        headerTitle->setStringValue(item->name());
    }
}

void OVRadioStationColumn::clear() {
    // Dropped before the base clears, so that a reload made there does not count a leftover
    // loading row.
    shouldShowProgress_ = false;
    OVTableColumn::clear();
}

void OVRadioStationColumn::unload() {
    // The table is shared and can outlive the column, so its pointer and action back to the column
    // are taken away before the base lets go.
    if (tableView) {
        tableView->setTarget(nullptr);
        tableView->setDoubleAction({});
    }
    OVTableColumn::unload();
}

// With five stations and the flag set the count is 6, and row 5, the first index past
// dataContents(), is the loading row.
int OVRadioStationColumn::numberOfRowsInTableView(ui::TableView& table) {
    return OVTableColumn::numberOfRowsInTableView(table) + (shouldShowProgress_ ? 1 : 0);
}

std::shared_ptr<ui::View> OVRadioStationColumn::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*,
                                                                            int row) {
    // A row outside dataContents(), a negative one included, falls through to the loading cell
    // below.
    if (row >= 0 && static_cast<size_t>(row) < dataContents().size()) {
        auto cell = std::dynamic_pointer_cast<OVStationColumnCell>(
            table.makeViewWithIdentifier(OVStationColumnCell::kIdentifier, this));
        if (cell) {
            fillCell(*cell, row);
        }
        return cell;
    }
    auto loading =
        std::dynamic_pointer_cast<OVProgressIndicatorCell>(table.makeViewWithIdentifier(kLoadingCellIdentifier, this));
    if (loading) {
        if (auto spinner = loading->progressIndicator()) {
            // Shown and started here and not in the factory, so that a loading cell handed out a
            // second time spins too.
            spinner->setHidden(false);
            spinner->startAnimation();
        }
    }
    return loading;
}

void OVRadioStationColumn::fillCell(OVStationColumnCell& cell, int row) {
    cell.state = selectedIndices().contains(static_cast<size_t>(row)) ? OVRowViewState::ovRowViewStateActive
                                                                     : OVRowViewState::ovRowViewStateNormal;
    // The placeholder replaces whatever logo a reused cell still carries. It has to go in before
    // the logo is requested, or it would cover an image delivered during the load() call.
    if (cell.imageView()) {
        cell.imageView()->setImage(ui::Image::named(OVStationColumnCell::kPlaceholderImage));
    }
    const auto& item = dataContents()[static_cast<size_t>(row)];
    auto media = std::dynamic_pointer_cast<OVMediaItem>(item);
    // playSelectedRow() and toggle() read this item back through rowItem(). For an item that is
    // not an OVMediaItem it is null, and they then do nothing for the row.
    cell.setRowItem(media);
    std::string description;
    if (auto station = std::dynamic_pointer_cast<Radio>(item)) {
        description = station->radioDescription();
        if (!station->logo().empty()) {
            // The cell may show another station by the time the logo comes: it lands only on a row that still
            // shows this one.
            const std::string identifier = station->identifier();
            std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
            OVRadioLogoCache::shared()->load(station->logo(), [weakCell, identifier](std::shared_ptr<ui::Image> image) {
                auto shown = std::dynamic_pointer_cast<OVStationColumnCell>(weakCell.lock());
                if (image && shown && shown->rowIdentifier() == identifier && shown->imageView()) {
                    shown->imageView()->setImage(image);
                }
            });
        }
    }
    // An item that is not a Radio leaves description empty and gets the same fallback text as a
    // station without one.
    if (cell.descriptionField) {
        cell.descriptionField->setStringValue(description.empty() ? localized(kNoDescriptionKey) : description);
    }
    if (cell.textField()) {
        cell.textField()->setStringValue(item->name());
    }
    if (cell.playPauseButton) {
        cell.playPauseButton->setTarget(this);
        cell.playPauseButton->setAction(ui::Action("playPauseItem:", &OVRadioStationColumn::playPauseItem));
    }
    cell.setNeedsDisplay(true);
}

// Gives the station cell that already exists for the row, without making one, so a row without a
// cell yields null. The loading row yields null as well, because its cell has another type. The
// table owns the cell: use the pointer at once and do not keep it.
OVStationColumnCell* OVRadioStationColumn::visibleCell(int row) const {
    if (!tableView || row < 0) {
        return nullptr;
    }
    return dynamic_cast<OVStationColumnCell*>(tableView->viewAtColumn(0, row, false));
}

void OVRadioStationColumn::tableViewSelectionDidChange(const ui::TableViewDelegate::Notification&) {
    // The old marks are dropped first and then set again from the table's selection, so there is
    // no need to track which rows were deselected. An empty selection leaves no row marked.
    resetSelectionLook();
    if (!tableView) {
        return;
    }
    for (size_t row : tableView->selectedRowIndexes()) {
        markSelected(static_cast<int>(row));
    }
}

void OVRadioStationColumn::playSelectedRow() {
    if (!tableView) {
        return;
    }
    auto* cell = visibleCell(tableView->selectedRow());
    // A negative row, a row without a cell and the loading row end here, so nothing plays.
    if (!cell) {
        return;
    }
    if (auto station = cell->rowItem()) {
        toggle(station, true);
    }
}

void OVRadioStationColumn::didDoubleClick(ui::ActionTarget*) {
    playSelectedRow();
}

void OVRadioStationColumn::customTableKeyDown(const ui::Event& event) {
    if (event.keyCode() == kReturnKey) {
        playSelectedRow();
    }
}

void OVRadioStationColumn::playPauseItem(ui::ActionTarget* sender) {
    auto* button = dynamic_cast<ui::Button*>(sender);
    if (!button) {
        return;
    }
    const std::any& object = button->cell()->representedObject();
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing. The type must match exactly: a shared_ptr to Radio would not be accepted.
    const auto* station = std::any_cast<std::shared_ptr<OVMediaItem>>(&object);
    if (!station || !*station) {
        return;
    }
    if (button->tag() == 0) {
        // The tag flips before toggle(), so that a player notification arriving during the call
        // has the last word on it. Tags other than 0 and kPlayingTag are ignored.
        button->setTag(OVStationColumnCell::kPlayingTag);
        toggle(*station, true);
    } else if (button->tag() == OVStationColumnCell::kPlayingTag) {
        button->setTag(0);
        toggle(*station, false);
    }
}

// The first match wins when an identifier occurs twice. The -1 for an unknown one can go straight
// to visibleCell(), which rejects negative rows.
int OVRadioStationColumn::rowOfIdentifier(const std::string& identifier) const {
    for (size_t row = 0; row < dataContents().size(); ++row) {
        if (dataContents()[row]->identifier() == identifier) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

// Finds the row again by identifier and works with the item its cell holds now, so a station that
// has left the list or has no cell is ignored, for pausing too. Pausing names no station: it stops
// whatever the browser is playing.
void OVRadioStationColumn::toggle(const std::shared_ptr<OVMediaItem>& station, bool play) {
    auto* cell = visibleCell(rowOfIdentifier(station->identifier()));
    if (!cell) {
        return;
    }
    auto item = cell->rowItem();
    auto browser = delegate.lock();
    if (!item || !browser) {
        return;
    }
    if (play) {
        browser->playItem(item);
    } else {
        browser->pausePlayback();
    }
}

void OVRadioStationColumn::scrollViewDidEnd() {
    if (!scrollView) {
        return;
    }
    const double reach = scrollView->contentInsets().top + scrollView->frame().size.height;
    const double content = scrollView->documentView() ? scrollView->documentView()->frame().size.height : 0;
    auto browser = delegate.lock();
    if (reach >= content && browser && browser->canLoadMore(parent)) {
        // The loading row shows with the page's stations, at the next reload.
        shouldShowProgress_ = true;
        // Called after the flag is set, so that stations delivered during the call are already
        // counted together with the loading row.
        browser->loadNextPage();
    } else if (shouldShowProgress_) {
        // This scroll end asked for no page, so the loading row goes. The reload is needed because
        // the row count has just dropped by one.
        shouldShowProgress_ = false;
        if (tableView) {
            tableView->reloadData();
        }
    }
}

void OVRadioStationColumn::refreshRow(const std::string& identifier) {
    if (auto* cell = visibleCell(rowOfIdentifier(identifier))) {
        cell->updatePlayState();
    }
}

void OVRadioStationColumn::updatePlayPauseControl(const fnd::NotificationCenter::Notification& notification) {
    if (notification.userInfo.isNull()) {
        return;
    }
    // The notification is only a signal; which station is active comes from the shared player
    // state.
    if (auto active = OVMusicListTableCell::playerState().activeItem) {
        refreshRow(active->identifier());
    }
}

void OVRadioStationColumn::updateUI(const fnd::NotificationCenter::Notification& notification) {
    if (notification.userInfo.isNull()) {
        return;
    }
    // A change of item can touch two rows: the one whose identifier the notification carries,
    // treated as the previous item, and the active item's. Refreshing only the second would leave
    // the old row with its playing look. Without a string here, the first step is skipped.
    const fnd::Value& previous = notification.userInfo[OrvoMediaPlayer::kPlayerItemKey];
    if (previous.isString()) {
        refreshRow(previous.stringValue());
    }
    if (auto active = OVMusicListTableCell::playerState().activeItem) {
        refreshRow(active->identifier());
    }
}
