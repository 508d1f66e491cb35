// The interface "OVTableViewColumn": the song list's header over its scrolled table (one column of song rows,
// "MusicCell"), and the two selection menus with their add-to-playlist submenus.

#include "app/browser/OVMusicListColumn.h"
#include "app/browser/OVMusicListHeader.h"
#include "app/browser/OVMusicListMenus.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVMusicRowButton.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace {

constexpr double kWidth = 560;
constexpr double kHeight = 577;
constexpr double kArtwork = 50;
constexpr double kButton = 24;
constexpr const char* kColumnIdentifier = "SongColumn";

std::shared_ptr<ui::TextField> rowLabel(ui::Rect frame, uint64_t autoresizing) {
    auto label = ui::TextField::labelWithString({});
    label->setFrame(frame);
    label->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    label->setAutoresizingMask(autoresizing);
    return label;
}

// One song row, 70 high: artwork, title over the album and artist line, the duration, then play/pause and more.
std::shared_ptr<OVMusicListTableCell> makeSongCell(double width, const std::string& identifier) {
    const double height = OVMusicListColumn::kRowHeight;
    auto cell = std::make_shared<OVMusicListTableCell>(ui::Rect(0, 0, width, height));
    cell->setIdentifier(identifier);
    auto artwork = std::make_shared<OVRoundedImageView>(ui::Rect(16, (height - kArtwork) / 2, kArtwork, kArtwork));
    cell->addSubview(artwork);
    cell->setImageView(artwork);

    const double textX = 16 + kArtwork + 12;
    const double buttonsX = width - 2 * (kButton + 8) - 8;
    const double durationX = buttonsX - 64;
    auto title = rowLabel({textX, 36, durationX - textX - 8, 22}, ui::View::kWidthSizable);
    cell->addSubview(title);
    cell->setTextField(title);
    auto description = rowLabel({textX, 14, durationX - textX - 8, 18}, ui::View::kWidthSizable);
    cell->addSubview(description);
    cell->descriptionField = description;
    auto duration = rowLabel({durationX, 25, 60, 20}, ui::View::kMinXMargin);
    duration->setFont(OVFont::defaultRegularFontWithSize(13));
    duration->setAlignment(ui::TextAlignment::Right);
    cell->addSubview(duration);
    cell->duration = duration;

    const double buttonY = (height - kButton) / 2;
    cell->playPauseButton =
        makeMusicRowButton({buttonsX, buttonY, kButton, kButton}, OVMusicListTableCell::kPlayNormalImage);
    cell->moreButton =
        makeMusicRowButton({buttonsX + kButton + 8, buttonY, kButton, kButton}, OVMusicListTableCell::kMoreNormalImage);
    cell->addSubview(cell->playPauseButton);
    cell->addSubview(cell->moreButton);
    cell->awakeFromNib();
    return cell;
}

bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVMusicListColumn*>(&target);
    if (!owner) {
        return false;
    }
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    content->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);

    auto header = OVMusicListHeader::make(kWidth, owner);
    header->playListHeader->setFrameOrigin({0, kHeight - OVMusicListHeader::kHeight});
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
        std::weak_ptr<ui::TableColumn> weakColumn = column;
        table->registerViewFactory(name, [name, weakColumn] {
            auto shown = weakColumn.lock();
            return makeSongCell(shown ? shown->width() : kWidth, name);
        });
    }
    scroll->setDocumentView(table);
    content->addSubview(scroll);

    owner->menus().buildMenus();
    owner->columnContainerView = content;
    owner->tableView = table;
    owner->header = header;
    owner->topView = header->playListHeader;
    return true;
}

} // namespace

void OVMusicListColumn::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
