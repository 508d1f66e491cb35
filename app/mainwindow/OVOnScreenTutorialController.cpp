/*
 * Shows tutorial balloons beside an anchor view and later takes them away. Each tip passes its
 * text, emphasised words and a layout code to showBalloon, which picks a side, measures the
 * balloon, places it within the window's content view and adds it there. Placement is worked out
 * in top-down coordinates and converted at both ends if the content view is bottom-up. The
 * controller remembers balloons by weak pointers, so one that is gone from the window simply drops
 * out of the list.
 */
#include "app/mainwindow/OVOnScreenTutorialController.h"

#include "app/controls/OVFont.h"
#include "app/core/OVViewUtilities.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <string_view>

namespace {

using Side = OVOnScreenTutorialController::Side;
using ArrowEdge = OVTutorialBalloonView::ArrowEdge;

// Without a main bundle the key itself, which is the English text, is shown.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : std::string(key);
}

Side opposite(Side side) {
    switch (side) {
    case Side::above:
        return Side::below;
    case Side::below:
        return Side::above;
    case Side::left:
        return Side::right;
    case Side::right:
        return Side::left;
    }
    return Side::below;
}

// The balloon's arrow leaves from the edge that faces the anchor.
ArrowEdge arrowEdgeFor(Side side) {
    switch (side) {
    case Side::above:
        return ArrowEdge::bottom;
    case Side::below:
        return ArrowEdge::top;
    case Side::left:
        return ArrowEdge::right;
    case Side::right:
        return ArrowEdge::left;
    }
    return ArrowEdge::top;
}

// The tutorial text, with the emphasised words (when the localised text still has them) in the heavier face.
ui::AttributedString tipText(const std::string& text, const std::string& emphasis) {
    const ui::Font font = OVFont::tutorialFont();
    ui::AttributedString attributed = tutorialAttributedString(text, font);
    // An empty emphasis is ruled out first, since find would report it at position 0. Only the
    // first occurrence is emphasised.
    const size_t at = emphasis.empty() ? std::string::npos : text.find(emphasis);
    if (at != std::string::npos) {
        ui::TextAttributes emphasised;
        emphasised.font = OVFont::SFUITextSemiBoldFontWithSize(font.pointSize());
        // find counts bytes while attribute ranges count UTF-16 units, so both offset and length
        // are converted. With one "é" before the match, the byte offset is one higher than the
        // UTF-16 one.
        attributed.addAttributes(
            emphasised, {ui::AttributedString::utf16Index(text, at), ui::AttributedString::utf16Length(emphasis)});
    }
    return attributed;
}

// Places the balloon beside the anchor (all in the container's top-down terms) and answers whether it fits there.
struct Placement {
    // Top-down, with the origin at the container's upper left corner; a bottom-up container needs
    // it flipped before use.
    ui::Rect frame;
    // Distance along the arrow's edge, from the box's left end for above and below, from its top
    // for left and right.
    double arrowOffset = 0;
    bool fits = false;
};

// Example: a 200 by 60 balloon below an anchor spanning x 100 to 140 and y 50 to 70, in an 800 by
// 600 area with margin 10. It gets y 70 and fits, as 130 is at most 590; x is 120 - 100 = 20, and
// the arrow offset is 120 - 20 = 100.
Placement place(Side side, ui::Size size, const ui::Rect& anchor, ui::Size area, double margin) {
    Placement placement;
    double x = 0;
    double y = 0;
    const double midX = anchor.midX();
    const double midY = anchor.midY();
    // Fitting is judged only in the direction away from the anchor; the other direction is handled
    // below by sliding the box.
    switch (side) {
    case Side::above:
        y = anchor.minY() - size.height;
        placement.fits = y >= margin;
        break;
    case Side::below:
        y = anchor.maxY();
        placement.fits = y + size.height <= area.height - margin;
        break;
    case Side::left:
        x = anchor.minX() - size.width;
        placement.fits = x >= margin;
        break;
    case Side::right:
        x = anchor.maxX();
        placement.fits = x + size.width <= area.width - margin;
        break;
    }
    // Along the anchor the box is centred on it and kept inside the window; the arrow still points at the anchor.
    const double inset = OVTutorialBalloonView::kCornerRadius + OVTutorialBalloonView::kArrowWidth / 2;
    if (side == Side::above || side == Side::below) {
        // The outer max comes last, so a box wider than the area starts at the margin and runs
        // over on the far side. With the anchor's middle at 20, a width of 200 and margin 10, x
        // would be -80 and becomes 10.
        x = std::max(margin, std::min(midX - size.width / 2, area.width - margin - size.width));
        // Keeps the arrow off the rounded corners. The min and max with half the width keep the
        // lower bound from passing the upper one, which std::clamp requires: at width 20 and inset
        // 12 both bounds become 10, the middle.
        placement.arrowOffset =
            std::clamp(midX - x, std::min(inset, size.width / 2), std::max(size.width - inset, size.width / 2));
    } else {
        y = std::max(margin, std::min(midY - size.height / 2, area.height - margin - size.height));
        placement.arrowOffset =
            std::clamp(midY - y, std::min(inset, size.height / 2), std::max(size.height - inset, size.height / 2));
    }
    placement.frame = {x, y, size.width, size.height};
    return placement;
}

} // namespace

// Codes without a case of their own, such as the 3 that showTutorial passes, put the balloon below
// the anchor.
Side OVOnScreenTutorialController::sideForLayoutCode(int layoutCode) {
    switch (layoutCode) {
    case 1:
        return Side::above;
    case 5:
        return Side::right;
    case 6:
        return Side::left;
    default:
        return Side::below;
    }
}

// Returns null, after logging, when the anchor is in no window or the window has no content view;
// otherwise the balloon is already on screen in the content view when it is returned.
std::shared_ptr<OVTutorialBalloonView> OVOnScreenTutorialController::showBalloon(ui::View& anchor,
                                                                                 const std::string& text,
                                                                                 const std::string& emphasis,
                                                                                 int layoutCode, bool withOKButton) {
    ui::Window* window = anchor.window();
    ui::View* container = window ? window->contentView().get() : nullptr;
    if (!container) {
        fnd::Log::info("OVOnScreenTutorialController", "no window for the tip \"" + text + "\"");
        return nullptr;
    }
    // A panel shows its tips as it appears, before the layout pass that puts its anchors in place: measured then,
    // every anchor would stand at its panel's corner.
    container->layoutSubtreeIfNeeded();
    auto balloon = std::make_shared<OVTutorialBalloonView>(tipText(text, emphasis), withOKButton);
    const ui::Rect bounds = container->bounds();
    ui::Rect anchorRect = anchor.convertRectToView(anchor.bounds(), container);
    // Turns a bottom-up rectangle into a top-down one: in a container 600 high, y 500 with height
    // 20 ends at 520 and becomes y 80.
    if (!container->isFlipped()) {
        anchorRect.origin.y = bounds.height() - anchorRect.maxY();
    }
    const Side preferred = sideForLayoutCode(layoutCode);
    Side side = preferred;
    Placement placement =
        place(side, balloon->fittingSizeWithArrowOn(arrowEdgeFor(side)), anchorRect, bounds.size, kWindowMargin);
    // The opposite side is taken only if the balloon fits there. If neither side has room, the
    // preferred one stays, even though the balloon then crosses the margin.
    if (!placement.fits) {
        const Side other = opposite(preferred);
        // Measured anew, because the fitting size depends on the edge that carries the arrow.
        const Placement flipped =
            place(other, balloon->fittingSizeWithArrowOn(arrowEdgeFor(other)), anchorRect, bounds.size, kWindowMargin);
        if (flipped.fits) {
            side = other;
            placement = flipped;
        }
    }
    balloon->setArrow(arrowEdgeFor(side), placement.arrowOffset);
    ui::Rect frame = placement.frame;
    // The same flip as for the anchor, applied in reverse; it is its own inverse, so y 80 with
    // height 20 gives 500 again.
    if (!container->isFlipped()) {
        frame.origin.y = bounds.height() - frame.maxY();
    }
    balloon->setFrame(frame);
    container->addSubview(balloon);
    balloons_.push_back(balloon);
    return balloon;
}

void OVOnScreenTutorialController::show3DSetupTip(ui::View& anchor, int layoutCode) {
    showBalloon(anchor, localized("Click here to set up 3D Surround for your speakers"), "set up 3D Surround",
                layoutCode);
}

void OVOnScreenTutorialController::showSpatialSetupTip(ui::View& anchor, int layoutCode) {
    showBalloon(anchor, localized("Click here to set up Spatial Surround for your speakers"), "set up Spatial Surround",
                layoutCode);
}

void OVOnScreenTutorialController::showSpeakerTip(ui::View& anchor, int layoutCode) {
    // The emphasised words are localized separately and must occur literally in the localized
    // sentence; if they don't, the tip appears without emphasis.
    showBalloon(anchor, localized("Click on individual speakers to turn ON/OFF "), localized("turn ON/OFF"),
                layoutCode);
}

void OVOnScreenTutorialController::showFullBassTip(ui::View& anchor, int layoutCode) {
    showBalloon(anchor, localized("Adjust the slider for optimum Bass"), localized("optimum Bass"), layoutCode);
}

void OVOnScreenTutorialController::showIntensityTip(ui::View& anchor, int layoutCode) {
    showBalloon(anchor, localized("Offers full control of 3D audio output"), localized("3D audio output"), layoutCode);
}

void OVOnScreenTutorialController::showTutorial(ui::View& view, int kind) {
    if (kind != kImportTutorialKind) {
        fnd::Log::info("OVOnScreenTutorialController", "no tutorial of kind " + std::to_string(kind));
        return;
    }
    // The empty emphasis leaves the whole text in the regular face.
    showBalloon(view, localized("Import your Orvo 2\nequalizer presets."), {}, 3);
}

// Puts up no balloon; it logs and keeps the reason, which stays set until dismissTutorials clears
// it.
void OVOnScreenTutorialController::showSystemWideUnavailableTip(ui::View&, ui::Control&, int reason) {
    fnd::Log::info("OVOnScreenTutorialController",
                   "system-wide processing unavailable (reason " + std::to_string(reason) + "); no on-screen tip yet");
    shownUnavailableReason_ = reason;
}

void OVOnScreenTutorialController::dismissTutorials() {
    // While a modal window is up nothing is dismissed, and the remembered reason is kept as well.
    if (ui::Application::shared().modalWindow()) {
        return;
    }
    // Iterates over a separate list of strong pointers, so removing a balloon from its superview
    // cannot destroy it in the middle of its turn.
    for (const auto& balloon : shownBalloons()) {
        // A balloon with an OK button stays up here and remains in the list.
        if (!balloon->okButton()) {
            balloon->removeFromSuperview();
        }
    }
    // Runs after the removals so that the balloons just detached are dropped together with those
    // already destroyed.
    std::erase_if(balloons_, [](const std::weak_ptr<OVTutorialBalloonView>& weak) {
        auto balloon = weak.lock();
        return !balloon || !balloon->superview();
    });
    shownUnavailableReason_.reset();
}

// Destroyed balloons and those without a superview or window are left out. The list itself is not
// pruned here, as the method is const.
std::vector<std::shared_ptr<OVTutorialBalloonView>> OVOnScreenTutorialController::shownBalloons() const {
    std::vector<std::shared_ptr<OVTutorialBalloonView>> shown;
    for (const auto& weak : balloons_) {
        auto balloon = weak.lock();
        if (balloon && balloon->superview() && balloon->window()) {
            shown.push_back(balloon);
        }
    }
    return shown;
}
