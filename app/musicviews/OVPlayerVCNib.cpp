// The interface "OVPlayerView": the mini player's views, built in code with the outlets and actions the owner
// names. Artwork and titles sit on the left, the transport in the middle over the progress line.

#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVMarqueeLabel.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerVC.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace {

// The frames below are worked out for this starting size; the autoresizing masks say which margins
// may stretch when the bar embeds the view at another width.
constexpr double kWidth = 800;
constexpr double kHeight = 64;
constexpr double kArtSize = 48;
// Artwork starts at 8 and is 48 wide, so it ends at 56 and leaves a gap of 8 before the titles.
constexpr double kTitleLeft = 64;
constexpr double kTitleWidth = 260;
constexpr double kTitleHeight = 36;
constexpr double kTransportWidth = 360;
constexpr double kButtonSize = 24;
constexpr double kPlaySize = 32;

std::shared_ptr<ui::Button> imageButton(OVPlayerVC& owner, ui::Rect frame, ui::Action action) {
    auto button = std::make_shared<ui::Button>(frame);
    button->setBordered(false);
    // The target is passed as a plain pointer. The owner holds these buttons through shared
    // pointers, so a shared pointer back would form a cycle that keeps both alive.
    button->setTarget(&owner);
    button->setAction(std::move(action));
    button->setImageScaling(ui::ImageScaling::ProportionallyDown);
    return button;
}

std::shared_ptr<ui::TextField> label(ui::Rect frame, ui::TextAlignment alignment) {
    auto field = ui::TextField::labelWithString("");
    field->setFrame(frame);
    field->setAlignment(alignment);
    return field;
}

bool build(ui::ActionTarget& target) {
    // An owner of another class is refused before any view is made, so a failed build leaves it
    // untouched.
    auto* owner = dynamic_cast<OVPlayerVC*>(&target);
    if (!owner) {
        return false;
    }
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    owner->playerView = root;

    // Centred vertically: (64 - 48) / 2 leaves 8 above and below.
    auto art = std::make_shared<OVRoundedImageView>(ui::Rect{8, (kHeight - kArtSize) / 2, kArtSize, kArtSize});
    art->setAutoresizingMask(ui::View::kMaxXMargin);
    root->addSubview(art);
    owner->mediaAlbumArt = art;

    // The hint covers the same area as the artwork and titles. That works because the controller's
    // looks hide those whenever they show it, and the reverse.
    owner->dragnDropLabel = label({16, (kHeight - 20) / 2, 300, 20}, ui::TextAlignment::Left);
    owner->dragnDropLabel->setAutoresizingMask(ui::View::kMaxXMargin);
    root->addSubview(owner->dragnDropLabel);

    // The title block hangs from the top of the description view by a constraint the owner moves for stations.
    auto description = std::make_shared<ui::View>(ui::Rect{kTitleLeft, 0, kTitleWidth, kHeight});
    description->setAutoresizingMask(ui::View::kMaxXMargin);
    root->addSubview(description);
    owner->descriptionView = description;
    auto titleBlock = std::make_shared<ui::View>();
    // The block is created without a frame and placed by the four constraints below, so its
    // autoresizing mask must not be turned into constraints that compete with them.
    titleBlock->setTranslatesAutoresizingMaskIntoConstraints(false);
    description->addSubview(titleBlock);
    using ui::LayoutAttribute;
    using ui::LayoutRelation;
    // Activates each constraint and stores it in `ownedConstraints`, so callers may ignore the
    // result. It captures by reference and is used only within this function.
    auto pin = [&](LayoutAttribute attribute, ui::View* other, LayoutAttribute otherAttribute, double constant) {
        auto constraint = ui::LayoutConstraint::constraintWithItem(titleBlock.get(), attribute, LayoutRelation::Equal,
                                                                   other, otherAttribute, 1.0, constant);
        constraint->setActive(true);
        owner->ownedConstraints.push_back(constraint);
        return constraint;
    };
    pin(LayoutAttribute::Leading, description.get(), LayoutAttribute::Leading, 0);
    // A fixed size relates to no other view, hence the null item and `NotAnAttribute`; the
    // constant alone is the width.
    pin(LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, kTitleWidth);
    pin(LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, kTitleHeight);
    // This outlet is weak and survives because `pin` has put the constraint in `ownedConstraints`.
    // It starts at the song distance of 15, and `updateNowPlaying` sets it to 25 for a station.
    owner->titleViewTopConstraint =
        pin(LayoutAttribute::Top, description.get(), LayoutAttribute::Top, OVPlayerVC::kTitleTopSong);

    owner->songNameVC = std::make_shared<OVMarqueeLabel>();
    owner->songArtistVC = std::make_shared<OVMarqueeLabel>();
    // Inside the block, 36 high, the second line takes 0 to 16 and the title 18 to 36, which
    // leaves 2 between them.
    const std::pair<std::shared_ptr<OVMarqueeLabel>, ui::Rect> marquees[] = {
        {owner->songNameVC, {0, 18, kTitleWidth, 18}},
        {owner->songArtistVC, {0, 0, kTitleWidth, 16}},
    };
    for (const auto& [marquee, frame] : marquees) {
        // The visible width is the block's full width, the counterpart to the text width that
        // `updateNowPlaying` measures for each new text.
        marquee->labelWidth = kTitleWidth;
        const auto& view = marquee->view();
        view->setFrame(frame);
        titleBlock->addSubview(view);
    }

    auto badge = label({kTitleLeft, 4, 36, 11}, ui::TextAlignment::Center);
    badge->setAutoresizingMask(ui::View::kMaxXMargin);
    root->addSubview(badge);
    owner->radio = badge;

    // The transport keeps the middle of the bar as it grows.
    auto transport = std::make_shared<ui::View>(ui::Rect{(kWidth - kTransportWidth) / 2, 0, kTransportWidth, kHeight});
    transport->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    root->addSubview(transport);
    owner->playerContainer = transport;
    // With the centre at 180, the buttons span 76 to 100, 120 to 144, 164 to 196, 216 to 240 and
    // 260 to 284, a gap of 20 between neighbours. Changing a button size means reworking these
    // offsets.
    const double centre = kTransportWidth / 2;
    const double row = 30;
    owner->shuffleButton = imageButton(*owner, {centre - 104, row, kButtonSize, kButtonSize},
                                       ui::Action("shuffleButtonClick:", &OVPlayerVC::shuffleButtonClick));
    owner->prevButton = imageButton(*owner, {centre - 60, row, kButtonSize, kButtonSize},
                                    ui::Action("previousButtonClick:", &OVPlayerVC::previousButtonClick));
    // The play button is 8 taller than the others, so it starts 4 lower in coordinate value: 26 +
    // 16 and 30 + 12 both put the middle at 42.
    owner->playPauseButton = imageButton(*owner, {centre - kPlaySize / 2, row - 4, kPlaySize, kPlaySize},
                                         ui::Action("playPauseButtonClick:", &OVPlayerVC::playPauseButtonClick));
    // A click flips the state; the action reads the state the click left.
    owner->playPauseButton->setButtonType(ui::ButtonType::PushOnPushOff);
    owner->nextButton = imageButton(*owner, {centre + 36, row, kButtonSize, kButtonSize},
                                    ui::Action("nextButtonClick:", &OVPlayerVC::nextButtonClick));
    owner->repeatButton = imageButton(*owner, {centre + 80, row, kButtonSize, kButtonSize},
                                      ui::Action("repeatButtonClick:", &OVPlayerVC::repeatButtonClick));
    for (const auto& button :
         {owner->shuffleButton, owner->prevButton, owner->playPauseButton, owner->nextButton, owner->repeatButton}) {
        transport->addSubview(button);
    }

    // Takes exactly the play button's rectangle, so the buffering indicator appears around the
    // same spot.
    owner->progressView = std::make_shared<ui::View>(ui::Rect{centre - kPlaySize / 2, row - 4, kPlaySize, kPlaySize});
    owner->determinateProgress =
        std::make_shared<OVInDeterminateCircularProgress>(ui::Rect{0, 0, kPlaySize, kPlaySize});
    auto spinner = ui::ImageView::imageViewWithImage(ui::Image::named("progress_spinner"));
    spinner->setFrame({0, 0, kPlaySize, kPlaySize});
    spinner->setWantsLayer(true);
    owner->determinateProgress->addSubview(spinner);
    // `hideBufferingAnimation` looks for this image view before it stops the animation, so adding
    // the spinner as a subview alone would not be enough.
    owner->determinateProgress->setProgressImageView(spinner);
    owner->progressView->addSubview(owner->determinateProgress);
    transport->addSubview(owner->progressView);

    owner->timeElapsedLabel = label({0, 4, 44, 14}, ui::TextAlignment::Right);
    transport->addSubview(owner->timeElapsedLabel);
    // Runs from 50 to 310, between time labels that end at 44 and begin at 316, so there is a gap
    // of 6 on each side.
    owner->seekSlider = std::make_shared<OVPlayerSlider>(ui::Rect{50, 6, kTransportWidth - 100, 11});
    owner->seekSlider->setTarget(owner);
    owner->seekSlider->setAction(ui::Action("seekSliderAction:", &OVPlayerVC::seekSliderAction));
    transport->addSubview(owner->seekSlider);
    owner->timeRemainingLabel = label({kTransportWidth - 44, 4, 44, 14}, ui::TextAlignment::Left);
    transport->addSubview(owner->timeRemainingLabel);

    // Artwork, description, badge and transport are reachable from the owner only through weak
    // outlets, and the local shared pointers end with this function. A new view with a weak outlet
    // belongs in this list too.
    owner->ownedViews = {art, description, titleBlock, badge, transport, spinner};
    return true;
}

} // namespace

void OVPlayerVC::registerNib() {
    // `make()` comes through here for each controller; the flag makes the registration happen once
    // per process, even if calls coincide.
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
