#pragma once

#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"

#include <functional>
#include <memory>

class OVMediaItem;

// The song row of the music lists: title, a description line, the duration, the artwork, and a play/pause and a
// more button that show while the pointer is over the row and stay on the row of the player's active item. The
// row's item is the represented object of the play/pause button's cell (a std::shared_ptr<OVMediaItem>).
//
// Until the browser's column cell carries them, the row colours and the state drawing live here.
class OVMusicListTableCell : public OVColumnTableCellView {
public:
    static constexpr ui::Color kDescriptionWhite = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
    static constexpr const char* kMoreSelectedImage = "More_Sel";
    static constexpr const char* kMoreNormalImage = "More_Nor";

    // The player's active item (nullptr: none). The default asks the shared queue's player.
    using ActiveItemProvider = std::function<std::shared_ptr<OVMediaItem>()>;
    static void setActiveItemProvider(ActiveItemProvider provider);
    static std::shared_ptr<OVMediaItem> playerActiveItem();

    explicit OVMusicListTableCell(ui::Rect frame = {});

    // Outlets.
    std::shared_ptr<ui::TextField> duration;
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::Button> moreButton;

    // Row colours by state.
    ui::Color bgColor = ui::Color::clear();
    ui::Color highLightColor = ui::Color::clear();
    ui::Color selectionColor = ui::Color::clear();
    ui::Color deActiveColor = ui::Color::clear();
    ui::Color textNormalColor = ui::Color::whiteColor();
    ui::Color textSelectionColor = ui::Color::whiteColor();

    // The row's item: the play/pause button's represented object, when it is a media item.
    std::shared_ptr<OVMediaItem> rowItem() const;
    // Whether the row's item is the player's active item (by identifier).
    bool isActiveItemRow() const;

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    // The column cell's own steps: the title and fill by state, and the hover state.
    void drawStateBackground();
    void enterHighlight();
    void exitHighlight();

private:
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
