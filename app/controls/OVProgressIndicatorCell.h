#pragma once

#include "app/controls/OVInDeterminateCircularProgress.h"

#include "platform/ui/TableCellView.h"

#include <memory>

// A table cell for a row that shows work in progress: it only knows its spinner, which the row's builder connects
// and the view hierarchy owns.
class OVProgressIndicatorCell : public ui::TableCellView {
public:
    explicit OVProgressIndicatorCell(ui::Rect frame = {});

    std::shared_ptr<OVInDeterminateCircularProgress> progressIndicator() const { return progressIndicator_.lock(); }
    void setProgressIndicator(std::weak_ptr<OVInDeterminateCircularProgress> indicator) {
        progressIndicator_ = std::move(indicator);
    }

private:
    std::weak_ptr<OVInDeterminateCircularProgress> progressIndicator_;
};
