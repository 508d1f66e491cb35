/*
 * Builds the mini player's table cell in code and lays out its controls by fixed measures.
 * makeCell() places the artwork, a hidden cover with its spinner, three buttons counted from the
 * right edge and two text lines in the space left between. It sets no targets, actions or track
 * data, so a cell shows no song until its owner fills it.
 */
#include "app/statusmenu/OVStatusMiniPlayerCell.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVRoundedImageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kArtSize = 40;
constexpr double kArtX = 14;
constexpr double kButtonSize = 24;
constexpr double kSpinnerSize = 20;

std::shared_ptr<ui::Button> transportButton(ui::Rect frame, const char* image) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    button->setImage(ui::Image::named(image));
    // Leaves the left margin flexible, so the buttons keep their distance from the right edge when
    // the row grows wider.
    button->setAutoresizingMask(ui::View::kMinXMargin);
    return button;
}

} // namespace

OVStatusMiniPlayerCell::OVStatusMiniPlayerCell(ui::Rect frame) : ui::TableCellView(frame) {}

OVStatusMiniPlayerCell::~OVStatusMiniPlayerCell() = default;

std::shared_ptr<OVStatusMiniPlayerCell> OVStatusMiniPlayerCell::makeCell() {
    auto cell = std::make_shared<OVStatusMiniPlayerCell>(ui::Rect{{0, 0}, kCellSize});
    cell->setIdentifier(kIdentifier);
    const double width = kCellSize.width;
    const double height = kCellSize.height;
    const double artY = (height - kArtSize) / 2;

    cell->albumArtView = std::make_shared<OVRoundedImageView>(ui::Rect{kArtX, artY, kArtSize, kArtSize});
    cell->addSubview(cell->albumArtView);
    cell->setImageView(cell->albumArtView);

    // The dark cover over the artwork and the spinner in its middle while the player buffers.
    cell->progressView = std::make_shared<OVCustomBackgroundView>(ui::Rect{kArtX, artY, kArtSize, kArtSize});
    cell->progressView->setHidden(true);
    // Added after the artwork, so that it lies on top of it.
    cell->addSubview(cell->progressView);
    // (40 - 20) / 2 = 10 on each side centres the spinner in the cover's own coordinates.
    const double spinnerOffset = (kArtSize - kSpinnerSize) / 2;
    cell->determinateProgress = std::make_shared<OVInDeterminateCircularProgress>(
        ui::Rect{spinnerOffset, spinnerOffset, kSpinnerSize, kSpinnerSize});
    auto spinnerImage = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kSpinnerSize, kSpinnerSize});
    spinnerImage->setImage(ui::Image::named("progress_spinner"));
    cell->determinateProgress->addSubview(spinnerImage);
    cell->determinateProgress->setProgressImageView(spinnerImage);
    cell->progressView->addSubview(cell->determinateProgress);

    // Three buttons with two gaps of 4 take 3 * 24 + 8 = 80. In a cell 352 wide they start at 352
    // - 14 - 80 = 258, so the three stand at 258, 286 and 314.
    const double buttonsWidth = 3 * kButtonSize + 2 * 4;
    const double buttonsX = width - 14 - buttonsWidth;
    const double buttonY = (height - kButtonSize) / 2;
    cell->prevButton = transportButton({buttonsX, buttonY, kButtonSize, kButtonSize}, "Previous_Active");
    cell->playPauseButton = transportButton({buttonsX + kButtonSize + 4, buttonY, kButtonSize, kButtonSize}, "play");
    // A click flips the state first, so the action reads what the user asked for: on is play, off is pause.
    cell->playPauseButton->setButtonType(ui::ButtonType::PushOnPushOff);
    cell->nextButton = transportButton({buttonsX + 2 * (kButtonSize + 4), buttonY, kButtonSize, kButtonSize}, "Next_Active");
    cell->addSubview(cell->prevButton);
    cell->addSubview(cell->playPauseButton);
    cell->addSubview(cell->nextButton);

    const double textX = kArtX + kArtSize + 10;
    // The text starts at 14 + 40 + 10 = 64 and stops 8 before the buttons, which leaves 258 - 8 -
    // 64 = 186.
    const double textWidth = buttonsX - 8 - textX;
    cell->songName = ui::TextField::labelWithString("");
    cell->songName->setFrame({textX, height / 2 + 1, textWidth, 18});
    cell->songName->setAutoresizingMask(ui::View::kWidthSizable);
    cell->artistName = ui::TextField::labelWithString("");
    cell->artistName->setFrame({textX, height / 2 - 19, textWidth, 18});
    cell->artistName->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(cell->songName);
    cell->addSubview(cell->artistName);
    cell->setTextField(cell->songName);
    return cell;
}

void OVStatusMiniPlayerCell::drawRect(const ui::Rect&) {
    // Fills the whole bounds, whatever part was asked for, and does not call the base class.
    ui::Color::clear().setFill();
    ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
}
