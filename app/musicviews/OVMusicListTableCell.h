#pragma once

#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <functional>
#include <memory>

class OVMediaItem;

// The song row of the music lists: title, a description line, the duration, the artwork, and a play/pause and a
// more button that show while the pointer is over the row and stay on the row of the player's active item. The
// row's item is the represented object of the play/pause button's cell (a std::shared_ptr<OVMediaItem>).
//
// The row colours, the state fill and the hover state are the column cell's; this class adds the labels' look by
// state and the play state of the row's song.
class OVMusicListTableCell : public OVColumnTableCellView {
public:
    // The white of the row's texts is 255/256, like the rest of the palette.
    static constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    static constexpr ui::Color kActiveTitleColor = ui::Color::rgb(0.35546875, 0.6015625, 0.99609375);
    static constexpr double kTitleFontSize = 16;
    static constexpr double kDescriptionFontSize = 13;
    static constexpr const char* kMoreSelectedImage = "More_Sel";
    static constexpr const char* kMoreNormalImage = "More_Nor";
    static constexpr const char* kPlaySelectedImage = "Play_Selected";
    static constexpr const char* kPlayNormalImage = "Play_Normal";
    static constexpr const char* kPauseSelectedImage = "Pause_Selected";
    static constexpr const char* kPauseNormalImage = "Pause_Normal";
    // The play/pause button's tag while the row's song plays.
    static constexpr int kPlayingTag = 1;

    // What the rows need of the player: its active item (nullptr: none) and whether it plays.
    struct PlayerState {
        std::shared_ptr<OVMediaItem> activeItem;
        bool playing = false;
    };
    // The default asks the shared queue's player.
    using PlayerStateProvider = std::function<PlayerState()>;
    static void setPlayerStateProvider(PlayerStateProvider provider);
    static PlayerState playerState();

    explicit OVMusicListTableCell(ui::Rect frame = {});

    // Outlets.
    std::shared_ptr<ui::TextField> duration;
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::Button> moreButton;

    // The outlets are connected: fonts and label colours, buttons hidden.
    void awakeFromNib();

    // The row's item: the play/pause button's represented object, when it is a media item.
    std::shared_ptr<OVMediaItem> rowItem() const;
    // Whether the row's item is the player's active item (by identifier).
    bool isActiveItemRow() const;

    // The title colour, the buttons' visibility and the play/pause image and tag from the player's state; nothing
    // without a media item. Runs at every redraw; the song list also runs it on one row when the player changes.
    virtual void updatePlayState();

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    void setButtonsHidden(bool hidden);
};
