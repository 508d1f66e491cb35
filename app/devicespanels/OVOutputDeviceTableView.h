#pragma once

#include "platform/ui/TableView.h"

// The output-device list's table: the platform's table under a name of its own.
class OVOutputDeviceTableView : public ui::TableView {
public:
    using ui::TableView::TableView;
};
