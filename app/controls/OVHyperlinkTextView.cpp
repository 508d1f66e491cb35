/*
 * Finds the link under the pointer and lets it decide the cursor, the press and the release. Each
 * mouse handler converts the event's window location to view coordinates and asks linkUnder
 * afresh, so no state passes from press to release.
 */
#include "app/controls/OVHyperlinkTextView.h"

#include "app/controls/OVHyperlinkTextViewDelegate.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Event.h"
#include "platform/ui/TrackingArea.h"

#include <algorithm>

OVHyperlinkTextView::OVHyperlinkTextView(ui::Rect frame) : ui::TextView(frame) {
    setEditable(false);
}

OVHyperlinkTextView::~OVHyperlinkTextView() {
    if (trackingArea_) {
        // The area was made with this view as its raw owner, so it comes off before the view is
        // gone.
        removeTrackingArea(trackingArea_);
    }
}

// The pointer's moves over the text are what turn the cursor, so the view follows them wherever it shows.
void OVHyperlinkTextView::updateTrackingAreas() {
    TextView::updateTrackingAreas();
    if (!trackingArea_) {
        trackingArea_ = std::make_shared<ui::TrackingArea>(
            ui::Rect{},
            ui::TrackingArea::kMouseMoved | ui::TrackingArea::kActiveAlways | ui::TrackingArea::kInVisibleRect, this);
    }
    const auto& areas = trackingAreas();
    if (std::find(areas.begin(), areas.end(), trackingArea_) == areas.end()) {
        addTrackingArea(trackingArea_);
    }
}

// Run ends are exclusive: a link over {9, 5} answers for characters 9 to 13, not 14. The result
// points into a run's attributes, so use it at once and don't keep it past a change of text.
const std::string* OVHyperlinkTextView::linkUnder(ui::Point point) const {
    bool inside = false;
    size_t index = characterIndexAtPoint(point, &inside);
    if (!inside || index == kNotFound || index >= attributedString().length()) {
        return nullptr;
    }
    for (const auto& run : attributedString().runs()) {
        if (index >= run.range.location && index < run.range.end() && run.attributes.link) {
            return &*run.attributes.link;
        }
    }
    return nullptr;
}

bool OVHyperlinkTextView::isLinkAtPoint(ui::Point point) const {
    return linkUnder(point) != nullptr;
}

void OVHyperlinkTextView::mouseMoved(const ui::Event& event) {
    ui::Point point = convertPointFromView(event.locationInWindow(), nullptr);
    (isLinkAtPoint(point) ? ui::Cursor::pointingHandCursor() : ui::Cursor::arrowCursor()).set();
}

void OVHyperlinkTextView::mouseDown(const ui::Event& event) {
    if (linkUnder(convertPointFromView(event.locationInWindow(), nullptr))) {
        return;
    }
    TextView::mouseDown(event);
}

void OVHyperlinkTextView::mouseUp(const ui::Event& event) {
    const std::string* link = linkUnder(convertPointFromView(event.locationInWindow(), nullptr));
    if (!link) {
        return;
    }
    // The cast gives null for a delegate that doesn't adopt the link interface, and the release is
    // then dropped.
    if (auto* listener = dynamic_cast<OVHyperlinkTextViewDelegate*>(delegate())) {
        listener->willOpenLink(*link);
    }
}
