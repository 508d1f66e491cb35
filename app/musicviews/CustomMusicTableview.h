#pragma once

#include "app/musicviews/CustomMuiscTableDelegate.h"

#include "platform/ui/TableView.h"

#include <memory>

// The up-next panel's table: right clicks ask the delegate for the menu, and key presses go to the delegate after
// the table has seen them.
class CustomMusicTableview : public ui::TableView {
public:
    using ui::TableView::TableView;

    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    void keyDown(const ui::Event& event) override;

private:
    CustomMuiscTableDelegate* musicDelegate() const;
};
