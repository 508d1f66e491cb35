#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

class OVCustomBackgroundView;
class OVInDeterminateCircularProgress;
class OVRoundedImageView;

namespace ui {
class Button;
class TextField;
} // namespace ui

// The status menu's player row: artwork, title, artist and album, play/pause, previous and next, and a dark cover
// with a spinner over the artwork while the player buffers. It only carries the controls; the status view fills it
// and handles its buttons. It draws nothing behind itself. Main thread only.
class OVStatusMiniPlayerCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "miniPlayerCell";
    static constexpr ui::Size kCellSize{352, 56};

    explicit OVStatusMiniPlayerCell(ui::Rect frame = {});
    ~OVStatusMiniPlayerCell() override;

    // A cell with its controls laid out, as the status menu's table makes it.
    static std::shared_ptr<OVStatusMiniPlayerCell> makeCell();

    // Outlets.
    std::shared_ptr<OVRoundedImageView> albumArtView;
    std::shared_ptr<ui::TextField> songName;
    std::shared_ptr<ui::TextField> artistName;
    std::shared_ptr<ui::Button> playPauseButton;
    std::shared_ptr<ui::Button> prevButton;
    std::shared_ptr<ui::Button> nextButton;
    std::shared_ptr<OVCustomBackgroundView> progressView;
    std::shared_ptr<OVInDeterminateCircularProgress> determinateProgress;

    void drawRect(const ui::Rect& dirtyRect) override;
};
