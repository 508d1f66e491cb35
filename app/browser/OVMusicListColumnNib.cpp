// The interface "OVTableViewColumn": the song list's header over its scrolled table (one column of song rows,
// "MusicCell"), and the two selection menus with their add-to-playlist submenus.

#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/browser/OVMusicListMenus.h"
#include "app/controls/OVCustomTableView.h"
#include "app/musicviews/OVMusicRowCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace {

constexpr double kWidth = 560;
constexpr double kHeight = 577;
constexpr const char* kColumnIdentifier = "SongColumn";

// One song row, 70 high.
std::shared_ptr<OVMusicListTableCell> makeSongCell(double width, const std::string& identifier) {
    // Vertical values count up from the row's bottom edge. The description fills 14 to 32 and the
    // title 36 to 58, which leaves 4 points between them; the duration fills 25 to 45, centred on
    // 35, half of the 70 point row. None of these is computed from kRowHeight, so a new row height
    // needs them reworked by hand.
    OVMusicRowCellLayout layout;
    layout.height = OVMusicListColumn::kRowHeight;
    layout.leading = 16;
    layout.artwork = 50;
    layout.artworkGap = 12;
    layout.button = 24;
    layout.buttonGap = 8;
    layout.trailing = 8;
    layout.durationSpace = 64;
    layout.textGap = 8;
    layout.titleY = 36, layout.titleHeight = 22;
    layout.descriptionY = 14, layout.descriptionHeight = 18;
    layout.durationY = 25, layout.durationWidth = 60, layout.durationHeight = 20, layout.durationFontSize = 13;
    return makeMusicRowCell(width, identifier, layout);
}

bool build(ui::ActionTarget& target) {
    // The outlets filled in below exist only on the column, so a different owner is refused before
    // any view is made.
    auto* owner = dynamic_cast<OVMusicListColumn*>(&target);
    if (!owner) {
        return false;
    }
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    content->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);

    auto header = OVMusicListHeader::make(kWidth, owner);
    header->playListHeader->setFrameOrigin({0, kHeight - OVMusicListHeader::kHeight});
    // The flexible margin below keeps the header at the top edge with its height unchanged, while
    // the scroll view takes up each change of height.
    header->playListHeader->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    header->playAll->setAction(ui::Action("playAllSongs:", &OVMusicListColumn::playAllSongs));
    header->addSongs->setAction(ui::Action("addSongs:", &OVMusicListColumn::addSongs));
    content->addSubview(header->playListHeader);

    const double tableHeight = kHeight - OVMusicListHeader::kHeight;
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, kWidth, tableHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    auto table = std::make_shared<OVCustomTableView>(ui::Rect{0, 0, kWidth, tableHeight});
    auto column = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    column->setWidth(kWidth);
    table->addTableColumn(column);
    for (const char* identifier :
         {OVMusicListColumn::kMusicCellIdentifier, OVMusicListColumn::kRadioStationCellIdentifier}) {
        const std::string name = identifier;
        // The table keeps this factory, so it holds the column weakly and does not prolong its
        // life. The width is read when a cell is made, so a cell made after a resize gets the
        // present width; 560 serves once the column is gone.
        std::weak_ptr<ui::TableColumn> weakColumn = column;
        table->registerViewFactory(name, [name, weakColumn] {
            auto shown = weakColumn.lock();
            return makeSongCell(shown ? shown->width() : kWidth, name);
        });
    }
    scroll->setDocumentView(table);
    content->addSubview(scroll);

    // menus() dereferences the column's menus object, so that object must exist before the
    // interface is loaded.
    owner->menus().buildMenus();
    owner->columnContainerView = content;
    owner->tableView = table;
    owner->header = header;
    owner->topView = header->playListHeader;
    return true;
}

} // namespace

void OVMusicListColumn::registerNib() {
    // Every make() comes through here, so the guard keeps repeated or simultaneous calls down to
    // one registration.
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
