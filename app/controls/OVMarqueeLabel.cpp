/*
 * Scrolls a text that is wider than its label by moving the label's leading constraint one point
 * per timer tick. The text is doubled around a separator, so the end of a pass looks like its
 * start. One pass runs per start, then the timer stops and the fade mask comes off; the pointer
 * leaving the view begins another. `textWidth` and `labelWidth` are read here, not measured, so
 * they must be set before startScrollingIfNeeded.
 */
#include "app/controls/OVMarqueeLabel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

namespace {

// Width in points of the faded strip at either end.
constexpr double kFade = 7.0;

bool registered = [] {
    ui::Nib::registerNib(OVMarqueeLabel::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVMarqueeLabel*>(&owner);
        if (!controller) {
            return false;
        }
        auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 250, 20));
        auto label = ui::TextField::labelWithString("");
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
        view->addSubview(label);
        auto leading = label->leadingAnchor().constraintEqualToAnchor(view->leadingAnchor());
        ui::LayoutConstraint::activateConstraints(
            {leading, label->centerYAnchor().constraintEqualToAnchor(view->centerYAnchor())});
        controller->runningLabel = label;
        // Kept by the controller because its constant is the scroll position.
        controller->leadingConstraint = leading;
        controller->setView(view);
        return true;
    });
    return true;
}();

} // namespace

OVMarqueeLabel::OVMarqueeLabel() : ui::ViewController(kNibName) {}

OVMarqueeLabel::~OVMarqueeLabel() {
    if (mouseTrackingArea_ && isViewLoaded()) {
        view()->removeTrackingArea(mouseTrackingArea_);
    }
    if (animTimer_) {
        // The timer's callback holds a raw `this`, so it must not outlive the controller.
        animTimer_->invalidate();
        animTimer_.reset();
    }
}

void OVMarqueeLabel::startScrollingIfNeeded() {
    if (!(textWidth > labelWidth)) {
        return;
    }
    auto label = runningLabel.lock();
    auto& host = view();
    if (mouseTrackingArea_) {
        host->removeTrackingArea(mouseTrackingArea_);
    }
    mouseTrackingArea_ = std::make_shared<ui::TrackingArea>(
        host->bounds(), ui::TrackingArea::kMouseEnteredAndExited | ui::TrackingArea::kActiveAlways, this);
    host->addTrackingArea(mouseTrackingArea_);
    // Comparing with the doubled text keeps a second start from doubling it again.
    if (label && label->stringValue() != doubledText_) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = label->textColor();
        attributes.font = label->font();
        ui::AttributedString separator(kSeparator, attributes);
        std::string text = label->stringValue();
        doubledText_ = text + kSeparator + text;
        label->setStringValue(doubledText_);
        // Now the distance from one copy to the next: a 300 wide text with a 20 wide separator
        // gives 320, where the second copy begins.
        textWidth += separator.size().width;
    }
    applyEdgeFade();
    restartTimer();
}

void OVMarqueeLabel::restartTimer() {
    if (animTimer_) {
        animTimer_->invalidate();
        animTimer_.reset();
    }
    // The default mode only: the text stands still while a menu or a drag tracks.
    animTimer_ = fnd::Timer::make(kDuration, true, [this](fnd::Timer&) { timerFired(); });
    fnd::RunLoop::main().addTimer(animTimer_, fnd::kDefaultRunLoopMode);
}

void OVMarqueeLabel::timerFired() {
    scrollStep();
}

void OVMarqueeLabel::scrollStep() {
    auto constraint = leadingConstraint.lock();
    if (!constraint) {
        return;
    }
    double c = constraint->constant();
    // With 320, the constant goes from 0 to -320 in 320 ticks and the next one lands here. The
    // second copy then stands where the first began, so the jump back to 0 doesn't show.
    if (textWidth <= -c) {
        if (animTimer_) {
            animTimer_->invalidate();
            animTimer_.reset();
        }
        isAnimationActive_ = false;
        constraint->setConstant(0);
        view()->layoutSubtreeIfNeeded();
        if (ui::Layer* layer = view()->layer()) {
            layer->setMask(nullptr);
        }
        return;
    }
    isAnimationActive_ = true;
    ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
        // Each move lasts as long as the timer's interval, so the steps join into steady motion.
        context.setDuration(kDuration);
        constraint->setConstant(c - 1);
        view()->layoutSubtreeIfNeeded();
    });
}

void OVMarqueeLabel::mouseExited(const ui::Event&) {
    // A pass under way is left to finish. After one has ended, its mask is gone and has to be put
    // back before the timer restarts.
    if (!isAnimationActive_) {
        applyEdgeFade();
        restartTimer();
    }
}

void OVMarqueeLabel::applyEdgeFade() {
    auto& host = view();
    ui::Rect bounds = host->bounds();
    auto fade = ui::GradientLayer::layer();
    fade->setBounds(bounds);
    fade->setPosition({bounds.midX(), bounds.midY()});
    auto screen = ui::Screen::mainScreen();
    fade->setShouldRasterize(true);
    fade->setRasterizationScale(screen ? screen->backingScaleFactor() : 1.0);
    double m = host->frame().midY();
    fade->setStartPoint({0, m});
    fade->setEndPoint({1, m});
    // A mask uses just the alpha, so red only stands for opaque.
    fade->setColors({ui::Color::clear(), ui::Color::red(), ui::Color::red(), ui::Color::clear()});
    // Locations are fractions of the width: 7 points of 250 give 0.028, so the text is opaque from
    // 0.028 to 0.972. A zero width would divide by zero.
    double f = bounds.width() > 0 ? kFade / bounds.width() : 0.0;
    fade->setLocations(std::vector<double>{0.0, f, 1.0 - f, 1.0});
    ui::Transaction::begin();
    // Without this the mask change could animate implicitly.
    ui::Transaction::setDisableActions(true);
    host->setWantsLayer(true);
    host->layer()->setMask(fade);
    ui::Transaction::commit();
}
