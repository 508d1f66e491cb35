#pragma once

#include "platform/ui/TableCellView.h"

#include <memory>

namespace ui {
class ImageView;
class TextField;
} // namespace ui

class OVRoundCorneredLinearGradientView;

// The status menu's content-source row ("SystemContentSourceCell"): a gradient band with a picture of the playing
// source on its output and a line or two that say which 3D mode suits it. Passive: the status menu fills it. The
// outlets are weak; the cell's own subviews keep the controls alive. Main thread only.
class OVContentSourceTableCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "SystemContentSourceCell";
    static constexpr ui::Size kCellSize{352, 78};

    explicit OVContentSourceTableCellView(ui::Rect frame = {});
    ~OVContentSourceTableCellView() override;

    // A cell with its gradient, picture and label laid out, as the status menu's table makes it.
    static std::shared_ptr<OVContentSourceTableCellView> makeCell();

    // Weak outlets.
    std::shared_ptr<ui::TextField> systemContentSourceLabel() const { return systemContentSourceLabel_.lock(); }
    void setSystemContentSourceLabel(std::weak_ptr<ui::TextField> label) {
        systemContentSourceLabel_ = std::move(label);
    }
    std::shared_ptr<OVRoundCorneredLinearGradientView> systemContentGradientView() const {
        return systemContentGradientView_.lock();
    }
    void setSystemContentGradientView(std::weak_ptr<OVRoundCorneredLinearGradientView> view) {
        systemContentGradientView_ = std::move(view);
    }
    std::shared_ptr<ui::ImageView> systemContentIndicationImage() const { return systemContentIndicationImage_.lock(); }
    void setSystemContentIndicationImage(std::weak_ptr<ui::ImageView> view) {
        systemContentIndicationImage_ = std::move(view);
    }

    // Clear, so that the menu's own backdrop shows around the rounded band.
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    std::weak_ptr<ui::TextField> systemContentSourceLabel_;
    std::weak_ptr<OVRoundCorneredLinearGradientView> systemContentGradientView_;
    std::weak_ptr<ui::ImageView> systemContentIndicationImage_;
};
