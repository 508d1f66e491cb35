#pragma once

#include "app/music/OVMusicPlayerQueue.h"
#include "app/musicviews/OVMusicListTableCell.h"

#include <memory>

// A row of the up-next panel: a song row whose buttons (play/pause, more, remove) show only while the pointer is
// over it. The remove button's tag carries the row's index into the combined list (the user's up-next items, then
// the up-next items); every action on the row finds its item through it.
class OVMusicQueueCell : public OVMusicListTableCell {
public:
    static constexpr const char* kIdentifier = "musicQueueCell";
    static constexpr const char* kRemoveImage = "OVMusicQueueCell_remove";

    explicit OVMusicQueueCell(ui::Rect frame = {});

    // The up-next rows show no play state of their own: the panel drives their buttons.
    void updatePlayState() override {}

    std::shared_ptr<ui::Button> removeButton;
    OVQueueSectionType section = OVQueueSectionType::ovUpNext;
    // The artwork request this cell waits for; a late answer for an earlier request is dropped.
    uint64_t artworkRequest = 0;

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

    // The cell's views, laid out for a row of the given width (68 high), with its buttons aimed at `target`.
    static std::shared_ptr<OVMusicQueueCell> makeCell(double width, ui::ActionTarget* target);

private:
    void setButtonsHidden(bool hidden);
};
