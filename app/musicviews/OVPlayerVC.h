#pragma once

#include "app/musicviews/OVPlayerSliderDelegate.h"
#include "app/musicviews/OVPlayerVCDelegate.h"

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OVInDeterminateCircularProgress;
class OVMarqueeLabel;
class OVPlayerSlider;
class OVRoundedImageView;
class OVStationLogoLoader;

namespace ui {
class Button;
class Image;
class ImageView;
class LayoutConstraint;
class TextField;
class View;
} // namespace ui

// The mini player in the player bar: artwork, the scrolling title and album-and-artist lines, elapsed and total or
// remaining time, the progress slider, play/pause, previous and next, shuffle and repeat, a "RADIO" badge and a
// spinning buffering indicator, or the drop hint when there is nothing to play. It is a plain object that loads the
// interface "OVPlayerView" with itself as owner; the bar embeds `playerView`. It reads the player through
// `OVPlayerViewControllerServices`.
//
// Three looks follow the bar's controls state: the full controls (`applyPlayerState`), the drop hint with a
// disabled play button (`disableControls`) and a usable play button alone (`resetControls`). A station hides the
// times, the slider's knob, shuffle, repeat, previous and next and shows the badge.
//
// Artwork and station logos arrive later; one that arrives for an item (or a logo address) no longer shown is
// dropped. Main thread only; make it with `make()`.
class OVPlayerVC : public ui::ActionTarget,
                   public OVPlayerSliderDelegate,
                   public std::enable_shared_from_this<OVPlayerVC> {
public:
    static constexpr const char* kNibName = "OVPlayerView";
    static constexpr const char* kRepeatModeKey = "MusicPlayerRepeatMode";
    static constexpr const char* kShuffleModeKey = "MusicPlayerShuffleMode";
    static constexpr const char* kDragAndDropText = "Drag and drop songs to play";
    static constexpr const char* kRadioBadgeText = "RADIO";
    static constexpr const char* kDefaultAlbumArt = "default_album_art";
    // The title block's distance from the top: lower for a station, whose second line is its description.
    static constexpr double kTitleTopRadio = 25;
    static constexpr double kTitleTopSong = 15;
    static constexpr double kDisabledAlpha = 0.4;
    static constexpr double kPlayImageAnimationDuration = 0.2;
    static constexpr double kArtworkCornerRadius = 6;

    // Colours: greys in 256ths.
    static constexpr ui::Color kDragLabelColor = ui::Color::rgb(0x8F / 256.0, 0x8F / 256.0, 0x8F / 256.0);
    static constexpr ui::Color kTimeColor = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0, 0.5);
    static constexpr ui::Color kTitleColor = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0);
    static constexpr ui::Color kArtistColor = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0, 0.7);
    static constexpr ui::Color kRadioBadgeBackground = ui::Color::rgb(0x6D / 256.0, 0x6D / 256.0, 0x6D / 256.0);
    static constexpr ui::Color kSongKnob = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0);
    static constexpr ui::Color kSongFill = ui::Color::rgb(0xD1 / 256.0, 0xD1 / 256.0, 0xD1 / 256.0);
    static constexpr ui::Color kSongTrack = ui::Color::rgb(0x70 / 256.0, 0x70 / 256.0, 0x70 / 256.0);
    static constexpr ui::Color kRadioKnob = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0);
    static constexpr ui::Color kRadioFill = ui::Color::rgb(0x40 / 256.0, 0x40 / 256.0, 0x40 / 256.0);
    static constexpr ui::Color kRadioTrack = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0, 0.1);
    static constexpr ui::Color kMeasureTitle = ui::Color::rgb(0xFF / 256.0, 0xFF / 256.0, 0xFF / 256.0);
    static constexpr ui::Color kMeasureArtist = ui::Color::rgb(0xB1 / 256.0, 0xB1 / 256.0, 0xB1 / 256.0);

    // Made, its interface loaded and set up.
    static std::shared_ptr<OVPlayerVC> make();
    // Registers the interface "OVPlayerView" (make() does it first).
    static void registerNib();
    OVPlayerVC();
    ~OVPlayerVC() override;
    OVPlayerVC(const OVPlayerVC&) = delete;
    OVPlayerVC& operator=(const OVPlayerVC&) = delete;

    // "%d:%02d" below an hour, "%d:%d:%02d" from an hour on, of the whole seconds (3725 reads "1:2:05").
    static std::string formatDurationClock(double seconds);

    std::shared_ptr<OVPlayerVCDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVPlayerVCDelegate> delegate) { delegate_ = std::move(delegate); }

    // The set-up once the interface is loaded.
    void awakeFromNib();

    // ---- What the bar calls.
    void updateNowPlaying();
    void updateTransportButtons();
    void updateElapsedTime();
    void updateProgressSlider();
    // The timer's and the seek's display: elapsed on the left, the time left on the right.
    void updateSeekPreview(double elapsed, double duration);
    // Playing: the pause image, the play timer running.
    void setPlayPauseState();
    // Paused: the play image, the timer and the buffering indicator stopped.
    void showPausedState();
    // Shows and spins the buffering indicator on the next turn of the main queue.
    void showBufferingState();
    void hideBufferingAnimation();
    // The play image, put up inside a short animation group.
    void showPlayImage();
    void applyPlayerState();
    void disableControls();
    void resetControls();
    // The space bar: pause while playing, else play as the button does; nothing without an active item.
    void togglePlayback();

    // ---- Actions.
    void playPauseButtonClick(ui::ActionTarget* sender);
    void previousButtonClick(ui::ActionTarget* sender);
    void nextButtonClick(ui::ActionTarget* sender);
    void shuffleButtonClick(ui::ActionTarget* sender);
    void repeatButtonClick(ui::ActionTarget* sender);
    void seekSliderAction(ui::ActionTarget* sender);
    void updateShuffleButton();
    void updateRepeatButton();

    // ---- OVPlayerSliderDelegate.
    void pausePlaybackForScrubbing() override;
    void resumePlaybackAfterScrubbing() override;

    // Replaces the logo loader (tests give one with their own trust anchors).
    void setLogoLoader(std::shared_ptr<OVStationLogoLoader> loader);

    // ---- Outlets.
    std::shared_ptr<ui::View> playerView;
    std::weak_ptr<ui::TextField> radio;
    std::shared_ptr<ui::TextField> timeElapsedLabel;
    std::weak_ptr<OVRoundedImageView> mediaAlbumArt;
    std::weak_ptr<ui::View> descriptionView;
    std::shared_ptr<ui::TextField> dragnDropLabel;
    std::shared_ptr<ui::TextField> timeRemainingLabel;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<OVPlayerSlider> seekSlider;
    std::weak_ptr<ui::View> playerContainer;
    std::shared_ptr<ui::Button> shuffleButton;
    std::shared_ptr<ui::Button> repeatButton;
    std::shared_ptr<ui::Button> prevButton;
    std::shared_ptr<ui::Button> nextButton;
    std::shared_ptr<ui::View> progressView;
    std::shared_ptr<OVInDeterminateCircularProgress> determinateProgress;
    std::shared_ptr<OVMarqueeLabel> songArtistVC;
    std::shared_ptr<OVMarqueeLabel> songNameVC;
    std::weak_ptr<ui::LayoutConstraint> titleViewTopConstraint;

    // The views the interface makes besides the outlets; kept so the weak outlets stay alive.
    std::vector<std::shared_ptr<ui::View>> ownedViews;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> ownedConstraints;

private:
    // The slider for a station or the idle player (no knob, radio colours) or for a song.
    void applySliderLook(bool song);
    void idleStep();
    void setArtwork(std::shared_ptr<ui::Image> image);
    void askToPlay();
    std::weak_ptr<OVPlayerVC> weakSelf() { return weak_from_this(); }

    std::weak_ptr<OVPlayerVCDelegate> delegate_;
    std::shared_ptr<OVStationLogoLoader> logoLoader_;
};
