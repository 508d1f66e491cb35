/*
 * Holds small helpers for layout, paths and text: pinning a view to its superview, copying a path
 * element by element, giving tutorial text its look and adding a quadratic curve to a path. They
 * share no state and do not call each other. The two that have a precondition, a superview or a
 * current point, check it before changing anything, then log and return.
 */
#include "app/core/OVViewUtilities.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

#include <iostream>
#include <map>
#include <string>

namespace {

// Must equal the name in brackets in the format strings below, which are resolved through the map
// keyed by it.
constexpr const char* kContentViewName = "contentView";

} // namespace

void pinContentViewEdges(ui::View& view) {
    if (!view.superview()) {
        fnd::Log::error("core", "a view without a superview cannot be pinned to its edges");
        return;
    }
    // Otherwise the view's old frame would also become constraints and compete with the edge pins.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::map<std::string, ui::View*> views{{kContentViewName, &view}};
    for (const char* format : {"H:|-0-[contentView]-0-|", "V:|-0-[contentView]-0-|"}) {
        auto constraints = ui::VisualFormat::parse(format, 0, {}, views);
        if (!constraints) {
            fnd::Log::error("core", std::string("edge constraints ") + format + " could not be made");
            // The axes are independent, so a failure in one still lets the other be pinned.
            continue;
        }
        ui::LayoutConstraint::activateConstraints(*constraints);
    }
}

ui::BezierPath bezierPathCGPath(const ui::BezierPath& path) {
    ui::BezierPath copy;
    for (const auto& element : path.elements()) {
        switch (element.type) {
        case ui::BezierPath::ElementType::MoveTo:
            copy.moveTo(element.points[0]);
            break;
        case ui::BezierPath::ElementType::LineTo:
            copy.lineTo(element.points[0]);
            break;
        case ui::BezierPath::ElementType::CurveTo:
            // The end point is stored first, then the two control points, the order curveTo takes
            // them in.
            copy.curveTo(element.points[0], element.points[1], element.points[2]);
            break;
        case ui::BezierPath::ElementType::ClosePath:
            copy.closePath();
            break;
        default:
            // An element of another type is left out of the copy and the loop goes on.
            std::cout << "new bezier path element" << std::endl;
            break;
        }
    }
    return copy;
}

ui::AttributedString tutorialAttributedString(const std::string& text, const ui::Font& font) {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Natural);
    style.setLineSpacing(0);
    style.setMaximumLineHeight(kTutorialMaximumLineHeight);
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::rgb(0, 0, 0, 1);
    attributes.font = font;
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

void addQuadCurve(ui::BezierPath& path, ui::Point end, ui::Point control) {
    if (!path.hasCurrentPoint()) {
        fnd::Log::error("core", "a quadratic curve needs a current point to start from");
        return;
    }
    ui::Point start = path.currentPoint();
    // From (0, 0) to (3, 0) with control (0, 3), this gives (0, 2) and the next line (1, 2). The
    // factors are written 2.0 / 3.0 because integer division would make them 0.
    ui::Point control1(start.x + 2.0 / 3.0 * (control.x - start.x), start.y + 2.0 / 3.0 * (control.y - start.y));
    ui::Point control2(end.x + 2.0 / 3.0 * (control.x - end.x), end.y + 2.0 / 3.0 * (control.y - end.y));
    path.curveTo(end, control1, control2);
}
