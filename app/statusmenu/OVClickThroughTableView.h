#pragma once

#include "platform/ui/TableView.h"

// The output-device list's table. While the application is not active the first click on a row selects it and
// tells the table's delegate at once, so choosing a device from the status menu switches it with that one click;
// the platform's own handling follows either way.
class OVClickThroughTableView : public ui::TableView {
public:
    using ui::TableView::TableView;

    // The click that brings the window forward is the choice itself, not only an activation.
    bool acceptsFirstMouse(const ui::Event*) const override { return true; }
    void mouseDown(const ui::Event& event) override;
};
