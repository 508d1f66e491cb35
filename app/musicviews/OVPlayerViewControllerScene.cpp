// The bar's views, built in code as the storyboard "OVPlayerStoryboard" lays them out: the drop zone covers the bar
// and holds everything else, so a drop anywhere on the bar reaches it; the drop hint's capsule lies behind the
// controls, which stay clickable.

#include "app/controls/OVBlurredBackgroundView.h"
#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVHoverButton.h"
#include "app/musicviews/OVFeedbackView.h"
#include "app/musicviews/OVPlayerViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kButtonSize = 32;
constexpr double kSideMargin = 16;
// The library button ends at 16 + 32 = 48, so starting the player area at 60 leaves a 12-point
// gap. On the right the two buttons take 16 + 2 * 32 + 12 = 92 points, and 110 leaves 18 clear of
// them. Change these together with the button size or side margin.
constexpr double kPlayerLeft = 60;
constexpr double kPlayerRightMargin = 110;
constexpr double kFeedbackInset = 4;

// The key doubles as the fallback text, so without a main bundle the tool tip shows the key
// itself.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

// Siblings added later lie in front, so the order of the addSubview calls matters: moving the
// feedback view after the buttons would put it over them.
void OVPlayerViewController::buildScene(ui::View& root) {
    const double width = kBarFrame.width();
    const double height = kBarFrame.height();
    const double buttonY = (height - kButtonSize) / 2;

    backgroundView = std::make_shared<OVBlurredBackgroundView>(ui::Rect{0, 0, width, height});
    backgroundView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root.addSubview(backgroundView);

    dragView = std::make_shared<OVDragAndDropView>(ui::Rect{0, 0, width, height});
    dragView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root.addSubview(dragView);

    feedbackView = std::make_shared<OVFeedbackView>(
        ui::Rect{kFeedbackInset, kFeedbackInset, width - 2 * kFeedbackInset, height - 2 * kFeedbackInset});
    feedbackView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    dragView->addSubview(feedbackView);
    feedbackLabel = ui::TextField::labelWithString("");
    // The label is 20 high and centred by hand; the flexible margins above and below keep it
    // centred when the bar's height changes.
    feedbackLabel->setFrame({0, (feedbackView->frame().height() - 20) / 2, feedbackView->frame().width(), 20});
    feedbackLabel->setAlignment(ui::TextAlignment::Center);
    feedbackLabel->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin | ui::View::kMaxYMargin);
    feedbackView->addSubview(feedbackLabel);
    feedbackView->setTextField(feedbackLabel);

    playlistButton = std::make_shared<OVHoverButton>(ui::Rect{kSideMargin, buttonY, kButtonSize, kButtonSize});
    playlistButton->setBordered(false);
    // The flexible right margin pins the button to the left edge.
    playlistButton->setAutoresizingMask(ui::View::kMaxXMargin);
    playlistButton->setToolTip(localized(kLibraryToolTip));
    playlistButton->setTarget(this);
    playlistButton->setAction(ui::Action("playlistButtonClick:", &OVPlayerViewController::playlistButtonClick));
    dragView->addSubview(playlistButton);

    // On a bar 1046 wide this is 1046 - 60 - 110 = 876 wide and ends at 936; the up-next button
    // starts at 954. As the bar is resized, this view takes up the change in width.
    playerView = std::make_shared<ui::View>(ui::Rect{kPlayerLeft, 0, width - kPlayerLeft - kPlayerRightMargin, height});
    playerView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    dragView->addSubview(playerView);

    musicQueueButton = ui::Button::buttonWithImage(
        ui::Image::named("up_next"), this, ui::Action("toggleMusicQueue:", &OVPlayerViewController::toggleMusicQueue));
    musicQueueButton->setFrame({width - kSideMargin - 2 * kButtonSize - 12, buttonY, kButtonSize, kButtonSize});
    searchButton = ui::Button::buttonWithImage(ui::Image::named("player_search"), this,
                                               ui::Action("applySearch:", &OVPlayerViewController::applySearch));
    searchButton->setFrame({width - kSideMargin - kButtonSize, buttonY, kButtonSize, kButtonSize});
    // The list copies the shared pointers, not the buttons. A flexible left margin keeps both at
    // the right edge.
    for (const auto& button : {musicQueueButton, searchButton}) {
        button->setBordered(false);
        button->setAutoresizingMask(ui::View::kMinXMargin);
        dragView->addSubview(button);
    }
}
