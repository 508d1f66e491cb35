#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TrackingArea.h"

#include <cstdint>
#include <memory>

// One headphone model in the search list: a rounded blue face while hovered, a tick while it is the chosen model
// (which never takes the hover). At most one cell of the class shows the hover at a time.
class OVAutoEQSearchListCellView : public ui::TableCellView {
public:
    static constexpr const char* kIdentifier = "SearchListCellView";
    static constexpr double kCornerRadius = 6.0;
    enum State : uint8_t { Normal = 0, Hovered = 1, Selected = 2 };

    explicit OVAutoEQSearchListCellView(ui::Rect frame = {});
    ~OVAutoEQSearchListCellView() override;

    State state() const { return state_; }
    void setState(State state) { state_ = state; }
    std::shared_ptr<ui::ImageView> selectionTickImageView() const { return selectionTickImageView_.lock(); }
    void setSelectionTickImageView(std::weak_ptr<ui::ImageView> view) { selectionTickImageView_ = std::move(view); }

    const ui::Color normalStateColor = ui::Color::clear();
    const ui::Color highlightStateColor = ui::Color::rgb(0.08203125, 0.46484375, 0.75390625);

    void prepareForReuse() override;
    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void drawRect(const ui::Rect& dirtyRect) override;

private:
    State state_ = Normal;
    std::weak_ptr<ui::ImageView> selectionTickImageView_;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
