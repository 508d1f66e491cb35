#pragma once

#include "platform/ui/OutlineView.h"

namespace ui {
class Button;
}

// The source outline: rows can be made unselectable as a whole (while the sources load), its own expand buttons
// take the place of the disclosure triangles, the selected rows' cells follow the keyboard focus, and the context
// menu and key presses go to the delegate when it serves them (OVCustomOutlineDelegate). A right click never takes
// the keyboard.
class OVOutlineView : public ui::OutlineView {
public:
    static constexpr const char* kExpandImageName = "expand";
    static constexpr const char* kCollapseImageName = "minimise";

    explicit OVOutlineView(ui::Rect frame = {});

    bool isSelectable() const { return selectionState_; }
    void setSelectable(bool selectable) { selectionState_ = selectable; }

    // A root cell's expand button: its cell's represented object is the node (an outline item).
    void expand(ui::Button* sender);

    bool validateProposedFirstResponder(ui::Responder& responder, const ui::Event* event) override;
    void keyDown(const ui::Event& event) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event) override;
    std::shared_ptr<ui::View> makeViewWithIdentifier(const std::string& identifier, const void* owner) override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

protected:
    bool sourceShouldSelectRow(int row) override;

private:
    void markSelectedCells(bool focused);

    bool selectionState_ = true;
};
