#pragma once

#include "app/browser/OVMusicColumnActionSource.h"
#include "app/browser/OVMusicLibraryVMDelegate.h"
#include "app/browser/OVMusicLocalLibraryAction.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomPopUpButton.h"
#include "app/controls/OVResponderChainView.h"
#include "app/media/OVMusicDataStoreType.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The header above the song list: the source's and the collection's names, the song count and total play time,
// Play All, the Songs button (add files) and the sort pop-up. The song list owns one and hands it what it shows;
// the header keeps nothing of the list. Main thread only.
class OVMusicListHeader : public std::enable_shared_from_this<OVMusicListHeader> {
public:
    // The white of the texts is 255/256, like the rest of the palette.
    static constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    static constexpr ui::Color kSourceTitleColor = ui::Color::rgb(0.66015625, 0.66015625, 0.6640625);
    static constexpr ui::Color kSortPopUpBackground = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
    static constexpr double kButtonFontSize = 15;
    // The Songs button's trailing gap: beside the shown sort pop-up, or over its place while it is hidden.
    static constexpr double kAddSongsTrailingShown = 20;
    static constexpr double kAddSongsTrailingHidden = -100;
    static constexpr double kHeight = 96;
    static constexpr const char* kAddSongsImage = "add_songs";
    static constexpr const char* kAddSongsHoverImage = "add_songs_hover";

    // What the song list shows, for one update. The pointers are used during the call only.
    struct Contents {
        // The shown collection (none: no name).
        OVLibraryItem parent;
        std::optional<OVMusicDataStoreType> sourceType;
        const OVLibraryItems* items = nullptr;
        // The shown collection's sort order and total play time (none: neither is asked).
        OVMusicColumnActionSource* actionSource = nullptr;
        // Whether songs may be added and sorted (none: they may not).
        OVMusicLocalLibraryAction* libraryActionDelegate = nullptr;
    };

    // The header's views, laid out for the given width, with the buttons aimed at `target`; not yet styled.
    static std::shared_ptr<OVMusicListHeader> make(double width, ui::ActionTarget* target);

    // Outlets.
    std::shared_ptr<OVResponderChainView> playListHeader;
    std::shared_ptr<ui::TextField> sourceTitle;
    std::shared_ptr<ui::TextField> collectionName;
    std::shared_ptr<ui::TextField> numberOfSongs;
    std::shared_ptr<ui::TextField> songsSeprator;
    std::shared_ptr<ui::TextField> duration;
    std::shared_ptr<ui::Button> playAll;
    std::shared_ptr<OVCustomButton> addSongs;
    std::shared_ptr<OVCustomPopUpButton> sortPopUp;
    std::shared_ptr<ui::LayoutConstraint> addSongsTrailingConstraint;

    // The fixed look, once after loading. The sort menu's own look is the sort pop-up's.
    void setupView();
    void styleAddSongsButton();
    // Each label's current text again in its colour, font and line height; after every change of the labels.
    void styleHeaderLabels();

    // After the list shows new items or gains or loses some: the name, controls, count and total play time.
    void updateHeader(const Contents& contents);
    // The browser's refresh: as updateHeader, with the name only when an item is passed, the source's title, and
    // the count with a fixed English word.
    void refreshHeader(const Contents& contents, const OVLibraryItem& item);
    void clearHeader();
    // The total play time delivered for the current contents.
    void applyTotalDuration(const std::string& text);

private:
    void update(const Contents& contents, bool refresh, const OVLibraryItem& item);

    // Bumped by every update and clear: a total asked for earlier contents is dropped when it arrives late.
    uint64_t durationRequest_ = 0;
};
