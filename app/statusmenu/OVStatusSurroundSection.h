#pragma once

#include "platform/ui/ActionTarget.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <memory>

namespace ui {
class Image;
} // namespace ui

class OVStatusViewController;
class OVSurrounTableViewDelegate;
class OVSurroundingEffectTableCellView;
enum class OV3DModelEvents : int64_t;

namespace ui {
class TableView;
class View;
} // namespace ui

// The status menu's 3D-surround and spatial-surround rows: two faces of the one surround effect, mode 0 and mode 1.
// With both rows shown their buttons act as a radio pair that can also be both off: the active mode's button
// switches surround off, the other's switches to its mode and on. On outputs where surround wants headphones the
// row of the running mode carries a small headphone button that opens a two-line notice in place of the title and
// slider. Actions of the rows' controls come here (the section is their target). Main thread only.
class OVStatusSurroundSection : public ui::ActionTarget {
public:
    static constexpr const char* kSurroundIdentifier = "com.lumentide.orvo3d.surroundSound";
    static constexpr const char* kUnsupportedFXClickNotification = "UnsupportedFXClickNotification";
    static constexpr const char* kFXSelectionNotification = "ovFXSelectionNotification";
    static constexpr const char* kEffectIdentifiersKey = "ovEffectIdentifiers";
    static constexpr const char* kSuppressEffectInterruptionAlertState = "SuppressEffectInterruptionAlertState";

    static constexpr double kSliderMinimum = -1.0;
    static constexpr double kSliderMaximum = 1.0;
    static constexpr double kNotchWidth = 2;
    static constexpr double kNotchHeight = 6;
    static constexpr ui::Color kTrackFill = ui::Color::rgb(53 / 256.0, 56 / 256.0, 57 / 256.0, 1.0);
    // The glyph both red headphone circles carry, drawn at kHeadphoneGlyphSide points square.
    static constexpr const char* kHeadphoneImageName = "volume_column_headphone";
    static constexpr double kHeadphoneGlyphSide = 16;

    explicit OVStatusSurroundSection(OVStatusViewController& owner);
    ~OVStatusSurroundSection() override;

    // A row's cell with its controls laid out for the menu's 352 x 56 rows, as the table's factory for "Surrounding"
    // makes it (the cell's own layout is the taller one of the effects panel).
    static std::shared_ptr<OVSurroundingEffectTableCellView> makeSurroundingCell();
    // Places a cell's controls for the menu's row and lets its round buttons show their fill; the row builder does
    // it to every cell it is handed.
    static void layOutForRow(OVSurroundingEffectTableCellView& cell);

    // The two rows ("Surrounding").
    std::shared_ptr<ui::View> make3DSurroundRow(ui::TableView& table);
    std::shared_ptr<ui::View> makeSpatialSurroundRow(ui::TableView& table);
    // Binds the surround model's value-change callback; it holds the owner weakly.
    void bindSurroundValueChange();

    void configureSurroundSlider(OVSurroundingEffectTableCellView& cell, int64_t index);
    void configureHeadphoneNotice(OVSurroundingEffectTableCellView& cell, int64_t index);
    bool needsHeadphoneNotice();
    // Reloads the row that shows the running mode (and the content-source row when it stands above).
    void reloadSurroundRows();
    void handleSurroundEvent(OV3DModelEvents event);
    // The cell asks for the open notice to close (a click anywhere, a moment later).
    void hideHeadphoneAlert();

    // What the rows read, afresh at each use.
    bool surroundOn();
    bool surroundSupported();
    int64_t surroundMode();
    bool isRowActive(int64_t index);

    // Actions (the sender is the control; a row's button carries its mode as tag).
    void surroundingEffectState(ui::ActionTarget* sender);
    void surroundingEffectChanged(ui::ActionTarget* sender);
    void headphoneDisconnButtonAction(ui::ActionTarget* sender);

private:
    std::shared_ptr<ui::View> makeSurroundRow(ui::TableView& table, int64_t index);
    void postSelection();

    OVStatusViewController& owner_;
    // What the cells hold as their weak delegate; it forwards to this section.
    std::shared_ptr<OVSurrounTableViewDelegate> cellDelegate_;
    // A copy of the headphone picture of its own, so sizing it for the circles leaves the shared one alone.
    std::shared_ptr<ui::Image> headphoneGlyph_;
    std::shared_ptr<ui::Image> headphoneGlyph();
};
