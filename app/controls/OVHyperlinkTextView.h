#pragma once

#include "platform/ui/TextView.h"

#include <memory>
#include <string>

namespace ui {
class TrackingArea;
}

// Read-only text whose links answer the pointer: a pointing hand over a link, a press on a link swallowed (no
// selection or drag starts), and its release handed to the delegate's willOpenLink (when the delegate adopts
// `OVHyperlinkTextViewDelegate`). The view never opens a link itself; clicks elsewhere behave as in any text view.
class OVHyperlinkTextView : public ui::TextView {
public:
    explicit OVHyperlinkTextView(ui::Rect frame = {});
    ~OVHyperlinkTextView() override;

    // Whether a link lies under the point (in the view's coordinates).
    bool isLinkAtPoint(ui::Point point) const;

    void updateTrackingAreas() override;
    void mouseMoved(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

private:
    // The link of the character under the point, or nullptr.
    const std::string* linkUnder(ui::Point point) const;

    std::shared_ptr<ui::TrackingArea> trackingArea_;
};
