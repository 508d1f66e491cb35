/*
 * Mirrors the shared player services into the mini player's views and turns clicks into calls on
 * those services. `make()` registers and loads the interface, then `awakeFromNib()` styles the
 * outlets and hooks up the slider. Afterwards `applyPlayerState`, `disableControls` and
 * `resetControls` choose what is visible, while `updateNowPlaying` fills in texts, times and
 * artwork. The play button's on/off state is shared data: the play-state methods write it, and
 * both the click handler and `togglePlayback` read it to choose between play and pause. Shuffle
 * and repeat modes live in the user defaults, so their icons are redrawn by reading the stored
 * value back.
 */
#include "app/musicviews/OVPlayerVC.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVMarqueeLabel.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/musicviews/OVPlayerSlider.h"
#include "app/musicviews/OVPlayerViewControllerServices.h"
#include "app/musicviews/OVStationLogoLoader.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <cmath>
#include <cstdio>

namespace {

using Services = OVPlayerViewControllerServices;

const Services& services() {
    return Services::shared();
}

// The English text serves as both key and fallback, so without a main bundle the key itself is
// shown.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

void setImageNamed(ui::Button& button, const char* name) {
    button.setImage(ui::Image::named(name));
}

// Read afresh on each call, so `updateRepeatButton` sees what `repeatButtonClick` has just
// written.
int64_t repeatMode() {
    return OVDefaults::sharedDefaults()->musicPlayerRepeatMode();
}

// Stores false when the key is absent.
bool shuffleMode() {
    return OVDefaults::sharedDefaults()->boolForKey(OVPlayerVC::kShuffleModeKey, false);
}

} // namespace

std::shared_ptr<OVPlayerVC> OVPlayerVC::make() {
    registerNib();
    // The controller must belong to a shared pointer before `awakeFromNib()` runs, because that
    // calls `shared_from_this()`, which throws for an object no shared pointer owns. If loading
    // reports failure the set-up is skipped, and the caller still receives a non-null controller.
    auto controller = std::make_shared<OVPlayerVC>();
    if (ui::Nib::loadNibNamed(kNibName, *controller)) {
        controller->awakeFromNib();
    }
    return controller;
}

OVPlayerVC::OVPlayerVC() : logoLoader_(OVStationLogoLoader::shared()) {}

OVPlayerVC::~OVPlayerVC() = default;

void OVPlayerVC::setLogoLoader(std::shared_ptr<OVStationLogoLoader> loader) {
    // Null is accepted: `updateNowPlaying` then requests no logo and a station keeps the default
    // artwork.
    logoLoader_ = std::move(loader);
}

std::string OVPlayerVC::formatDurationClock(double seconds) {
    // NaN, infinities, zero and negatives all become 0 and read "0:00"; testing first matters
    // because converting NaN or infinity to an integer is undefined. Fractions are cut, not
    // rounded, so 59.9 reads "0:59".
    const int64_t whole = std::isfinite(seconds) && seconds > 0 ? static_cast<int64_t>(seconds) : 0;
    char text[48];
    // 754 gives 754 / 60 = 12 and 754 % 60 = 34, so "12:34". From 3600 on the hours come first and
    // the minutes carry no leading zero: 3600 reads "1:0:00".
    if (whole < 3600) {
        std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
    } else {
        std::snprintf(text, sizeof text, "%d:%d:%02d", static_cast<int>(whole / 3600),
                      static_cast<int>(whole % 3600 / 60), static_cast<int>(whole % 60));
    }
    return text;
}

// ---- Set-up.

void OVPlayerVC::awakeFromNib() {
    // The shared outlets are used without a null check here and in most methods below, so the
    // interface must have filled them first. The weak ones are locked and skipped when gone.
    dragnDropLabel->setFont(OVFont::miniPlayerDragLabel());
    dragnDropLabel->setTextColor(kDragLabelColor);
    dragnDropLabel->setStringValue(localized(kDragAndDropText));

    if (auto badge = radio.lock()) {
        badge->setDrawsBackground(true);
        badge->setBackgroundColor(kRadioBadgeBackground);
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::black();
        attributes.font = OVFont::defaultRegularFontWithSize(8);
        badge->setAttributedStringValue(ui::AttributedString(localized(kRadioBadgeText), attributes));
    }

    // The indicator sits inside `progressView`, so it can stay visible itself while the parent's
    // hidden flag alone decides whether it shows.
    determinateProgress->setHidden(false);
    progressView->setHidden(true);

    for (const auto& label : {timeElapsedLabel, timeRemainingLabel}) {
        label->setFont(OVFont::miniPlayerTimerTitle());
        label->setTextColor(kTimeColor);
    }

    // Starts with the song look; the controls state applied later replaces it for a station or an
    // idle player.
    applySliderLook(true);
    if (auto* cell = seekSlider->playerCell()) {
        // The delegate lets the slider's cell pause and resume playback around a scrub. The
        // closure below captures nothing, so it reads the current status at each call and does not
        // depend on this controller's lifetime.
        cell->setDelegate(std::static_pointer_cast<OVPlayerSliderDelegate>(shared_from_this()));
        cell->setIsPlaying([] { return services().status() == Services::Status::playing; });
    }

    setImageNamed(*prevButton, "previous");
    setImageNamed(*nextButton, "next");

    updateShuffleButton();
    updateRepeatButton();
    updateTransportButtons();

    if (auto art = mediaAlbumArt.lock()) {
        art->setCornerRadius(kArtworkCornerRadius);
        art->setNeedsDisplay(true);
    }
}

void OVPlayerVC::applySliderLook(bool song) {
    // The knob flag is kept on both the slider and its cell, so the two are changed together. Each
    // colour field is assigned before its setter, which takes no argument and so cannot be handed
    // the new colour directly.
    seekSlider->shouldDrawKnob = song;
    if (auto* cell = seekSlider->playerCell()) {
        cell->shouldDrawKnob = song;
    }
    seekSlider->knobColor = song ? kSongKnob : kRadioKnob;
    seekSlider->setKnobColor();
    seekSlider->fillColor = song ? kSongFill : kRadioFill;
    seekSlider->setFillColor();
    seekSlider->unFillColor = song ? kSongTrack : kRadioTrack;
    seekSlider->setUnFillColor();
}

// ---- Play state.

void OVPlayerVC::setPlayPauseState() {
    setImageNamed(*playPauseButton, "pause");
    if (auto d = delegate()) {
        d->startPlayTimer();
    }
    // The state has to agree with the image: the next click flips it from here, and
    // `togglePlayback` takes "on" to mean playing.
    playPauseButton->setState(ui::kControlStateValueOn);
}

void OVPlayerVC::showPausedState() {
    setImageNamed(*playPauseButton, "play");
    if (auto d = delegate()) {
        d->stopPlayTimer();
    }
    progressView->setHidden(true);
    playPauseButton->setState(ui::kControlStateValueOff);
    hideBufferingAnimation();
}

void OVPlayerVC::showBufferingState() {
    // Deferred a turn, so a buffering notice that a state change follows at once shows after it.
    std::weak_ptr<OVPlayerVC> weak = weakSelf();
    fnd::DispatchQueue::main()->async([weak] {
        // The queued block holds only a weak pointer, so a controller released before the next
        // turn is neither kept alive nor touched.
        if (auto self = weak.lock()) {
            self->progressView->setHidden(false);
            self->determinateProgress->startAnimation();
        }
    });
}

void OVPlayerVC::hideBufferingAnimation() {
    progressView->setHidden(true);
    // The animation is stopped only when the indicator has been given its image view; hiding the
    // container needs no such check.
    if (determinateProgress->progressImageView()) {
        determinateProgress->stopAnimation();
    }
}

void OVPlayerVC::showPlayImage() {
    std::weak_ptr<OVPlayerVC> weak = weakSelf();
    ui::AnimationContext::runAnimationGroup([weak](ui::AnimationContext& context) {
        context.setDuration(kPlayImageAnimationDuration);
        if (auto self = weak.lock()) {
            setImageNamed(*self->playPauseButton, "play");
        }
    });
}

// ---- The three looks.

void OVPlayerVC::applyPlayerState() {
    // The station flag is read once and steers everything below, so the views cannot end up half
    // song and half station. Call this again after a switch between the two.
    const bool isRadio = services().playsRadio();
    dragnDropLabel->setHidden(true);
    for (const auto& button : {prevButton, nextButton}) {
        button->setAlphaValue(1);
        button->setEnabled(true);
        button->setHidden(isRadio);
    }
    // Any status other than playing, a pending start included, shows the play image with the state
    // off.
    const bool playing = services().status() == Services::Status::playing;
    setImageNamed(*playPauseButton, playing ? "pause" : "play");
    playPauseButton->setState(playing ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    playPauseButton->setAlphaValue(1);
    playPauseButton->setEnabled(true);
    playPauseButton->setHidden(false);
    if (auto view = descriptionView.lock()) {
        view->setHidden(false);
    }
    if (auto art = mediaAlbumArt.lock()) {
        art->setHidden(false);
    }
    // The list type is spelled out because the elements are pointers to different view classes,
    // from which a plain braced list could not deduce a common type.
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             shuffleButton, repeatButton, timeElapsedLabel, timeRemainingLabel, seekSlider}) {
        view->setHidden(isRadio);
    }
    if (auto badge = radio.lock()) {
        badge->setHidden(!isRadio);
    }
    seekSlider->setEnabled(!isRadio);
    applySliderLook(!isRadio);
}

void OVPlayerVC::disableControls() {
    dragnDropLabel->setHidden(false);
    // The play button and the drop hint are settled here because `idleStep` leaves both alone;
    // that is what lets `resetControls` share it and still offer a usable play button.
    playPauseButton->setAlphaValue(kDisabledAlpha);
    playPauseButton->setEnabled(false);
    playPauseButton->setHidden(false);
    idleStep();
}

void OVPlayerVC::resetControls() {
    dragnDropLabel->setHidden(true);
    setImageNamed(*playPauseButton, "play");
    playPauseButton->setState(ui::kControlStateValueOff);
    playPauseButton->setHidden(false);
    playPauseButton->setEnabled(true);
    idleStep();
}

void OVPlayerVC::idleStep() {
    // Previous and next stay in place but dimmed, whereas a station hides them. `applyPlayerState`
    // undoes all three settings.
    for (const auto& button : {prevButton, nextButton}) {
        button->setAlphaValue(kDisabledAlpha);
        button->setEnabled(false);
        button->setHidden(false);
    }
    applySliderLook(false);
    seekSlider->setEnabled(false);
    if (auto art = mediaAlbumArt.lock()) {
        art->setHidden(true);
    }
    if (auto badge = radio.lock()) {
        badge->setHidden(true);
    }
    if (auto view = descriptionView.lock()) {
        view->setHidden(true);
    }
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             shuffleButton, repeatButton, timeElapsedLabel, timeRemainingLabel, seekSlider}) {
        view->setHidden(true);
    }
}

// ---- What is playing.

void OVPlayerVC::setArtwork(std::shared_ptr<ui::Image> image) {
    if (auto art = mediaAlbumArt.lock()) {
        art->setImage(std::move(image));
    }
}

void OVPlayerVC::updateNowPlaying() {
    // The item is refreshed before anything is read, as the slider, title, second line and artwork
    // below all describe the current item.
    services().refreshItem();
    updateProgressSlider();
    // The default picture goes up at once, so the last item's artwork does not linger while the
    // new one loads, fails or is never requested.
    setArtwork(ui::Image::named(kDefaultAlbumArt));

    const bool isRadio = services().playsRadio();
    if (auto top = titleViewTopConstraint.lock()) {
        top->setConstant(isRadio ? kTitleTopRadio : kTitleTopSong);
    }
    std::string secondLine;
    std::weak_ptr<OVPlayerVC> weak = weakSelf();
    if (isRadio) {
        secondLine = services().description();
        // The address is copied into the callback as the mark of the request. If station A's logo
        // arrives once B is shown, the addresses differ and the picture is dropped.
        const std::string address = services().logoAddress();
        if (!address.empty() && logoLoader_) {
            logoLoader_->loadLogo(
                address, [weak, address](OVStationLogoLoader::Outcome outcome, std::shared_ptr<ui::Image> image) {
                    auto self = weak.lock();
                    // A logo for a station no longer shown stays away.
                    if (!self || outcome == OVStationLogoLoader::Outcome::failed || !services().playsRadio() ||
                        services().logoAddress() != address) {
                        return;
                    }
                    self->setArtwork(std::move(image));
                });
        }
    } else {
        secondLine = services().subtitle();
        if (services().viewModelItem()) {
            // The identifier plays the same part for songs: after a skip from item A to item B, a
            // late answer for A no longer matches.
            const std::string identifier = services().itemIdentifier();
            services().artwork([weak, identifier](std::shared_ptr<ui::Image> image) {
                // The item may answer on any queue; the artwork is applied on the main one, for the item it was asked
                // for only.
                fnd::DispatchQueue::main()->async([weak, identifier, image = std::move(image)] {
                    auto self = weak.lock();
                    // The comparison happens inside the main-queue block, not when the answer
                    // arrives, because the item can still change while the block waits.
                    if (!self || services().playsRadio() || services().itemIdentifier() != identifier) {
                        return;
                    }
                    self->setArtwork(image);
                });
            });
        }
    }

    const std::string title = services().title();
    // Debug level only: song titles stay out of a user's normal log. The end-to-end tests read this line.
    fnd::Log::debug("OVPlayerVC", "shows \"" + title + "\"");
    struct Line {
        // The first two members are references to outlets and to local strings, so a `Line` must
        // not outlive this call.
        const std::shared_ptr<OVMarqueeLabel>& marquee;
        const std::string& text;
        ui::Color color;
        ui::Font font;
        ui::Color measureColor;
        double measureSize;
    };
    // Each row has two styles: one for the label on screen and a light font of size 15 or 12 used
    // only to measure the text.
    const Line lines[] = {
        {songNameVC, title, kTitleColor, OVFont::miniPlayerSongTitle(), kMeasureTitle, 15},
        {songArtistVC, secondLine, kArtistColor, OVFont::miniPlayerAlbumTitle(), kMeasureArtist, 12},
    };
    for (const Line& line : lines) {
        if (!line.marquee) {
            continue;
        }
        // The view is loaded before `runningLabel` is locked, so a label created by loading is
        // there to be filled.
        line.marquee->loadViewIfNeeded();
        ui::TextAttributes attributes;
        attributes.foregroundColor = line.measureColor;
        attributes.font = OVFont::defaultLightFontWithSize(line.measureSize);
        // The width is stored before `startScrollingIfNeeded()` below, so the decision to scroll
        // rests on this text and not on the previous one.
        line.marquee->textWidth = ui::AttributedString(line.text, attributes).size().width;
        if (auto label = line.marquee->runningLabel.lock()) {
            label->setTextColor(line.color);
            label->setFont(line.font);
            label->setStringValue(line.text);
        }
        line.marquee->startScrollingIfNeeded();
    }
    updateElapsedTime();
}

void OVPlayerVC::updateElapsedTime() {
    // One clock reading feeds both labels, so they describe the same moment.
    const Services::PlaybackClock clock = services().clock();
    timeElapsedLabel->setStringValue(formatDurationClock(static_cast<float>(clock.currentTime)));
    // Right after a load the right label shows the whole length; the timer switches it to the time left.
    timeRemainingLabel->setStringValue(formatDurationClock(static_cast<float>(clock.duration)));
}

void OVPlayerVC::updateProgressSlider() {
    const Services::PlaybackClock clock = services().clock();
    // The range goes in before the value, so the position is set against this item's length and
    // not the previous one's.
    seekSlider->setMinValue(0);
    seekSlider->setMaxValue(static_cast<float>(clock.duration));
    seekSlider->setDoubleValue(clock.currentTime);
}

void OVPlayerVC::updateSeekPreview(double elapsed, double duration) {
    // At 65 of 200 seconds the labels read "1:05" and "2:15". An elapsed time beyond the duration
    // makes the difference negative, which the formatter shows as "0:00".
    timeElapsedLabel->setStringValue(formatDurationClock(elapsed));
    timeRemainingLabel->setStringValue(formatDurationClock(duration - elapsed));
    seekSlider->setDoubleValue(elapsed);
}

void OVPlayerVC::updateTransportButtons() {
    const bool isRadio = services().playsRadio();
    // A station turns both off without asking the queue. The previous, next, shuffle and repeat
    // handlers end with this call, since each may change which neighbours can be reached.
    nextButton->setEnabled(!isRadio && services().queueCanPlayNext());
    prevButton->setEnabled(!isRadio && services().queueCanPlayPrevious());
}

// ---- Actions.

void OVPlayerVC::askToPlay() {
    // The look is refreshed before `start()`, and only if the services accepted the pending mark;
    // playback is requested either way.
    if (services().markPending()) {
        applyPlayerState();
    }
    services().start();
}

void OVPlayerVC::playPauseButtonClick(ui::ActionTarget*) {
    fnd::Log::debug("OVPlayerVC",
                    playPauseButton->state() == ui::kControlStateValueOn ? "play pressed" : "pause pressed");
    // The click has already flipped the state, so "on" means the user has just asked to play.
    if (playPauseButton->state() == ui::kControlStateValueOn) {
        askToPlay();
    } else {
        services().pause();
    }
}

void OVPlayerVC::togglePlayback() {
    if (!services().viewModelItem()) {
        return;
    }
    // No click has flipped the button here, so "on" means playing now, the reverse of the reading
    // in `playPauseButtonClick`.
    if (playPauseButton->state() == ui::kControlStateValueOn) {
        services().pause();
    } else {
        askToPlay();
    }
}

void OVPlayerVC::previousButtonClick(ui::ActionTarget*) {
    services().previous();
    updateNowPlaying();
    updateTransportButtons();
}

void OVPlayerVC::nextButtonClick(ui::ActionTarget*) {
    services().next();
    updateNowPlaying();
    updateTransportButtons();
}

void OVPlayerVC::shuffleButtonClick(ui::ActionTarget*) {
    // The services get the opposite of the stored mode; the icon is then drawn from the stored
    // value, not from the one requested.
    services().shuffle(!shuffleMode());
    updateShuffleButton();
    updateTransportButtons();
}

void OVPlayerVC::updateShuffleButton() {
    setImageNamed(*shuffleButton, shuffleMode() ? "shuffle_on" : "shuffle_off");
}

void OVPlayerVC::repeatButtonClick(ui::ActionTarget*) {
    // Off, then all, then one, then off again.
    const int64_t mode = repeatMode();
    // The stored numbers run 0 (off), 2 (all), 1 (one), then 0 again; an unknown number also
    // returns to off.
    const int64_t next = mode == 0 ? 2 : mode == 2 ? 1 : 0;
    // The mode is stored before the services are told, so they can already read the new value when
    // notified.
    fnd::UserDefaults::standardUserDefaults()->setInteger(kRepeatModeKey, next);
    services().repeatModeChanged();
    updateRepeatButton();
    updateTransportButtons();
}

void OVPlayerVC::updateRepeatButton() {
    const int64_t mode = repeatMode();
    setImageNamed(*repeatButton, mode == 1 ? "repeat_once_on" : mode == 2 ? "repeat_on" : "repeat_off");
}

void OVPlayerVC::seekSliderAction(ui::ActionTarget*) {
    const float value = seekSlider->floatValue();
    services().leaveEqualizerEditing();
    services().seek(value);
    // The preview uses the slider's own value, not the clock's current time, so the labels show
    // the target even if the clock has not caught up with the seek.
    updateSeekPreview(value, services().clock().duration);
}

void OVPlayerVC::pausePlaybackForScrubbing() {
    // Goes straight to the services and leaves the button state alone; the resume below likewise
    // skips the pending mark and the look change that `askToPlay` makes.
    services().pause();
}

void OVPlayerVC::resumePlaybackAfterScrubbing() {
    services().start();
}
