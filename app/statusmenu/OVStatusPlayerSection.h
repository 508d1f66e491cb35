#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionTarget.h"

#include <memory>
#include <string>

class OVAppListViewController;
class OVCustomSwitch;
class OVMiniPlayerArtworkLoader;
class OVOtherAppsTableHeaderView;
class OVStatusMiniPlayerCell;
class OVStatusViewController;
class OVTapAudioProcessViewController;

namespace ui {
class Button;
class Image;
class TableView;
class View;
} // namespace ui

// The status menu's mini player and the per-application list (header and list rows). The mini player follows the
// music player: its texts, artwork (a song's own, or a station's logo fetched from the web), transport buttons and
// buffering spinner; its buttons and the list header's switch send their actions here. Artwork and logos arrive late
// and are shown only while the item they were asked for is still the one shown. Main thread only.
class OVStatusPlayerSection : public ui::ActionTarget {
public:
    static constexpr const char* kApplicationWideVolumeState = "ApplicationWideVolumeState";
    static constexpr const char* kStateKey = "State";
    static constexpr const char* kPlaceholderArtwork = "default_album_art_Q";
    static constexpr const char* kDefaultArtwork = "default_album_art";
    static constexpr const char* kPlayImage = "play";
    static constexpr const char* kPauseImage = "pause";
    static constexpr const char* kBackImage = "navigate_back";
    static constexpr const char* kAppListTitle = "Apps Volume Controller";
    static constexpr double kTextFontSize = 13;
    static constexpr double kHeaderFontSize = 14;

    explicit OVStatusPlayerSection(OVStatusViewController& owner);
    ~OVStatusPlayerSection() override;

    // ---- The mini player ("miniPlayerCell").
    // The table's mini-player cell when the player has an active item and the row is on screen; never makes one.
    std::shared_ptr<OVStatusMiniPlayerCell> miniPlayerCell();
    std::shared_ptr<ui::View> makeMiniPlayerRow(ui::TableView& table);
    void fillMiniPlayer(OVStatusMiniPlayerCell& cell);
    void updateTransportButtons(OVStatusMiniPlayerCell& cell);
    void showPlayingLook(OVStatusMiniPlayerCell& cell);
    void showPausedLook(OVStatusMiniPlayerCell& cell);
    void showBufferingLook(OVStatusMiniPlayerCell& cell);

    // Actions of the mini player's buttons.
    void playPauseButtonClick(ui::Button* sender);
    void nextButtonClick(ui::Button* sender);
    void previousButtonClick(ui::Button* sender);

    // The player notifications the owner observes.
    void refreshPrevNext();
    void playbackDidCompleted();
    void playbackStateChange(const fnd::NotificationCenter::Notification& notification);
    void updateProgressUI(const fnd::NotificationCenter::Notification& notification);

    // ---- The per-application header ("OtherAppsHeader") and list ("AppListCell").
    std::shared_ptr<ui::View> makeAppListHeader(ui::TableView& table);
    std::shared_ptr<ui::View> makeAppListRow(ui::TableView& table);
    // The header's switch.
    void changeApplicationWideVolumeState(OVCustomSwitch* sender);
    void toggleApplicationWideVolume();

    // Made on first use and kept until tearDown.
    const std::shared_ptr<OVAppListViewController>& applistViewController() const { return applistViewController_; }
    const std::shared_ptr<OVTapAudioProcessViewController>& tapProcessListViewController() const {
        return tapProcessListViewController_;
    }
    // Where station logos come from; tests hand one that trusts their own server.
    void setArtworkLoader(std::unique_ptr<OVMiniPlayerArtworkLoader> loader);

    // Drops the list controllers (tear-down); artwork still on its way is no longer shown.
    void tearDown();

private:
    // Shows the artwork that was asked for `key` when that item is still the one shown.
    void showArtwork(const std::string& key, std::shared_ptr<ui::Image> image, bool clear);
    void requestArtwork(OVStatusMiniPlayerCell& cell);

    OVStatusViewController& owner_;
    std::shared_ptr<OVAppListViewController> applistViewController_;
    std::shared_ptr<OVTapAudioProcessViewController> tapProcessListViewController_;
    std::unique_ptr<OVMiniPlayerArtworkLoader> artworkLoader_;
    // Which item the mini player shows now: the artwork answers carry the key they were asked for.
    std::string shownArtworkKey_;
    std::weak_ptr<OVStatusMiniPlayerCell> filledCell_;
    std::weak_ptr<OVOtherAppsTableHeaderView> header_;
    // Cleared when the section goes, so answers and deferred looks find nobody to change.
    std::shared_ptr<OVStatusPlayerSection*> self_ = std::make_shared<OVStatusPlayerSection*>(this);
};
