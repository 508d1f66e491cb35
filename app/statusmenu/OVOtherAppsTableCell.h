#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

class OVCustomView;

// The row that embeds the per-application list: the status view puts the list's (or the process list's) own view
// into `containerView`, pinned on its four edges. It keeps the platform's drawing. Main thread only.
class OVOtherAppsTableCell : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "AppListCell";
    static constexpr ui::Size kCellSize{352, 460};

    explicit OVOtherAppsTableCell(ui::Rect frame = {});
    ~OVOtherAppsTableCell() override;

    // A cell whose container fills it, as the status view's table makes it.
    static std::shared_ptr<OVOtherAppsTableCell> makeCell();

    std::shared_ptr<OVCustomView> containerView;
};
