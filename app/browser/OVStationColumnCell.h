#pragma once

#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"

#include <memory>

class OVMediaItem;

// A station row ("StationCell", 68 high) of the radio station lists and the search: logo, name over the
// description, and a play/pause button that shows on hover and on the selected row. The row's station is the
// represented object of the button's cell (a std::shared_ptr<OVMediaItem>); the button's tag is 1 while the station
// plays (a click pauses) and 0 otherwise. The player's state comes from the song rows' provider
// (OVMusicListTableCell::playerState), so lists and search agree on what plays.
class OVStationColumnCell : public OVColumnTableCellView {
public:
    static constexpr const char* kIdentifier = "StationCell";
    static constexpr double kRowHeight = 68;
    static constexpr ui::Color kWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    static constexpr ui::Color kActiveTitleColor = ui::Color::rgb(0.35546875, 0.6015625, 0.99609375);
    static constexpr ui::Color kBackgroundColor = ui::Color::rgb(0.1171875, 0.125, 0.13671875);
    static constexpr ui::Color kRowHighlightColor = ui::Color::rgb(0, 0, 0, 0.2);
    static constexpr ui::Color kRowSelectionColor = ui::Color::rgb(0.15625, 0.34765625, 0.66015625);
    static constexpr double kTitleFontSize = 16;
    static constexpr double kDescriptionFontSize = 13;
    static constexpr double kLogoCornerRadius = 2;
    static constexpr const char* kPlaceholderImage = "radio_placeholder";
    static constexpr const char* kPlaySelectedImage = "Play_Selected";
    static constexpr const char* kPlayNormalImage = "Play_Normal";
    static constexpr const char* kPauseSelectedImage = "Pause_Selected";
    static constexpr const char* kPauseNormalImage = "Pause_Normal";
    static constexpr int kPlayingTag = 1;

    // A row with its subviews, `width` wide, identified as "StationCell", in the theme's station colours.
    static std::shared_ptr<OVStationColumnCell> makeCell(double width);

    explicit OVStationColumnCell(ui::Rect frame = {});

    // Outlets.
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<ui::Button> playPauseButton;

    // The outlets are connected: fonts and label colours.
    void awakeFromNib();

    // The row's station: the button cell's represented object, when it is a media item.
    std::shared_ptr<OVMediaItem> rowItem() const;
    void setRowItem(const std::shared_ptr<OVMediaItem>& item);
    // The identifier of the station the row shows now ("" for none): late logos land only while it is unchanged.
    std::string rowIdentifier() const;

    // The name's colour and the button's picture and tag from the player's state; nothing without a station.
    void updatePlayState();

    void updateTrackingAreas() override;
    void drawRect(const ui::Rect& dirtyRect) override;
};
