#pragma once

#include <memory>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's content-source row: what kind of audio plays on what kind of output. Main thread only.
class OVStatusContentSourceSection {
public:
    explicit OVStatusContentSourceSection(OVStatusViewController& owner);
    ~OVStatusContentSourceSection();

    // Whether the row belongs in the menu now (the owner caches it as shouldShowPlaybackState).
    bool isContentSourceShown();
    // The row ("SystemContentSourceCell").
    std::shared_ptr<ui::View> makeContentSourceRow(ui::TableView& table);

private:
    OVStatusViewController& owner_;
};
