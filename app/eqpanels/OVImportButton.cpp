/*
 * Computes where image and title go and paints them over a clipped rounded fill. drawRect() takes
 * its places from layout(), which depends only on the bounds, the margin, the image and the title,
 * so the geometry can be checked without drawing.
 */
#include "app/eqpanels/OVImportButton.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <cmath>

namespace {

// The title sits this far left of the edge computed for it, and this far off the vertical centre.
constexpr double kTitleShiftX = 10.0;
constexpr double kTitleShiftY = 3.0;

} // namespace

OVImportButton::OVImportButton(ui::Rect frame) : ui::Button(frame) {}

OVImportButton::~OVImportButton() = default;

OVImportButton::Layout OVImportButton::layout() const {
    const ui::Rect b = bounds();
    const double x = b.origin.x;
    const double y = b.origin.y;
    const double w = b.size.width;
    const double h = b.size.height;
    const ui::Size title = attributedTitle().size();
    const double titleY = y + (h - title.height) * 0.5 - kTitleShiftY;
    Layout result;
    if (std::shared_ptr<ui::Image> shown = image()) {
        const ui::Size size = shown->size();
        // Measured from 0, not from the bounds' origin.
        const double imageY = (h - size.height) * 0.5;
        double imageX = offset;
        // One margin before the image and two after it. With a margin of 8 and an image 16 wide,
        // titleX is 40; the title is drawn from 30 and is 160 wide in a 200 wide button.
        double titleX = size.width + 3 * offset;
        // A title narrower than one point counts as none. An image 20 wide in a 200 wide button
        // then starts at 90.
        if (title.width < 1) {
            imageX = std::fabs((w - size.width - title.width) * 0.5);
            titleX = size.width + imageX + offset;
        }
        result.imageRect = ui::Rect(imageX, imageY, size.width, size.height);
        result.titleRect = ui::Rect(titleX - kTitleShiftX, titleY, w - titleX, title.height);
    } else {
        const double titleX = x + offset;
        result.titleRect = ui::Rect(titleX - kTitleShiftX, titleY, w - 2 * offset, title.height);
    }
    return result;
}

void OVImportButton::drawRect(const ui::Rect&) {
    // Saved first because the clip would otherwise stay in force for whatever is drawn next.
    ui::GraphicsContext::saveGraphicsState();
    ui::BezierPath::roundedRect(bounds(), cornerRadius, cornerRadius).addClip();
    if (backgroundColor) {
        backgroundColor->setFill();
        ui::GraphicsContext::rectFillUsingOperation(bounds(), ui::GraphicsContext::currentCompositingOperation());
    }
    const Layout places = layout();
    // Set only when layout() found an image, which is what allows image() to be dereferenced here.
    if (places.imageRect) {
        image()->drawInRect(*places.imageRect);
    }
    attributedTitle().drawInRect(places.titleRect);
    ui::GraphicsContext::restoreGraphicsState();
}
