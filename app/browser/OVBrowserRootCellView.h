#pragma once

#include "app/browser/OVBrowserRootCellActionDelegate.h"
#include "app/controls/OVColumnTableCellView.h"

#include "platform/ui/TextFieldDelegate.h"

#include <memory>

namespace ui {
class Button;
}

// The cell of a source-outline row: its name in the program's regular face on the panel colour, a hover look that
// header rows never take and selected rows keep out of, an expand button and a name that can be edited in place.
// The owning section configures it (identifier, colours, text size, editability, delegates) each time it hands it
// out; the cell is its text field's delegate.
class OVBrowserRootCellView : public OVColumnTableCellView, public ui::TextFieldDelegate {
public:
    static constexpr const char* kFontName = "Kanit-Regular";
    static constexpr double kDefaultTextFontSize = 10;
    static constexpr double kMaximumLineHeight = 20;
    // Header rows: the identifiers of the cells that never show the hover colour.
    static constexpr const char* kRootNodeIdentifier = "RootNode";
    static constexpr const char* kMyPlayListIdentifier = "My PlayList";
    static constexpr const char* kExploreNodeIdentifier = "ExploreNode";
    static constexpr const char* kChildNodeIdentifier = "ChildNode";

    explicit OVBrowserRootCellView(ui::Rect frame = {});

    double textFontSize = kDefaultTextFontSize;
    std::weak_ptr<OVBrowserRootCellActionDelegate> actionDelegate;
    std::shared_ptr<ui::Button> hiddenButton;
    std::shared_ptr<ui::Button> childExpandButton;

    void awakeFromNib();
    // The name as attributed text: the state's colour, the regular face at textFontSize, one line cut at the tail.
    void applyTextStyle();
    bool isHeaderRow() const;

    // The expand button's action: its cell's represented object is the row's node.
    void expandItem(ui::Button* sender);

    void drawRect(const ui::Rect& dirtyRect) override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void controlTextDidEndEditing(const Notification& notification) override;
};
