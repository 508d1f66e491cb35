/*
 * Plays a window's picture shrinking into a rectangle while the window itself is ordered out. The
 * public entry forwards to genieTransition, which obtains a picture, puts it in an image view on a
 * new stage window and hands that view to ui::GenieTransition. When the transition ends, its
 * callback runs the caller's completion and then takes the stage down. The stage and the picture
 * are kept as members: clearCache drops the first and leaves the second for the next call.
 */
#include "app/controls/OVGenieWindowAnimator.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

OVGenieWindowAnimator::OVGenieWindowAnimator(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {}

OVGenieWindowAnimator::~OVGenieWindowAnimator() = default;

void OVGenieWindowAnimator::genieInTransitionWithDuration(double duration, const ui::Rect& destinationRect,
                                                          ui::GenieEdge destinationEdge,
                                                          std::function<void()> completion) {
    genieTransition(duration, destinationEdge, destinationRect, std::move(completion));
}

void OVGenieWindowAnimator::genieTransition(double duration, ui::GenieEdge edge, const ui::Rect& destinationRect,
                                            std::function<void()> completion) {
    std::shared_ptr<ui::Window> window = window_;
    if (!window) {
        fnd::Log::error("controls", "genie transition asked without a window; it completes at once");
        // Calling an empty std::function throws, so the completion is tested first, here and in
        // the end callback.
        if (completion) {
            completion();
        }
        return;
    }
    std::optional<ui::Screen> screen = window->screen();
    // A window on no screen gives an empty rectangle at 0, 0: the offsets below then change
    // nothing, and the transition still runs to its completion.
    ui::Rect screenFrame = screen ? screen->frame() : ui::Rect();

    auto stage = std::make_shared<ui::Window>(screenFrame, ui::Window::kBorderless);
    stage->setOpaque(false);
    stage->setBackgroundColor(ui::Color::clear());
    stage->setLevel(kStageWindowLevel);

    // The stage covers the screen, so both the picture and the destination are placed relative to the screen's
    // origin, on either axis: a screen above or below another has a y origin other than zero.
    ui::Rect frame = window->frame().offsetBy(-screenFrame.minX(), -screenFrame.minY());

    // A visible window is captured afresh, so the cached picture serves only a hidden one. A
    // hidden window with nothing cached is shown just long enough to be captured.
    std::shared_ptr<ui::Image> picture;
    auto number = static_cast<uint32_t>(window->windowNumber());
    if (window->isVisible()) {
        picture = imageWithWindow(number);
    } else if (cachedWindowImage_) {
        picture = cachedWindowImage_;
    } else {
        window->orderFront();
        picture = imageWithWindow(number);
        window->orderOut();
    }
    // Stored even when null: a failed capture replaces the older picture, and the next call on a
    // hidden window captures again.
    cachedWindowImage_ = picture;

    // A window at 2000, 700 on a screen whose origin is 1920, 500 gets its picture at 80, 200.
    auto imageView = std::make_shared<ui::ImageView>(frame);
    imageView->setImageScaling(ui::ImageScaling::AxesIndependently);
    imageView->setImage(picture);
    imageView->setWantsLayer(true);
    stage->contentView()->addSubview(imageView);
    // The stage goes up before the window goes out, so the picture is already in place when the
    // window disappears.
    stage->orderFront();
    proxyWindow_ = stage;
    window->orderOut();

    ui::Rect destination = destinationRect.offsetBy(-screenFrame.minX(), -screenFrame.minY());
    // The transition holds the animator until it ends, so a caller may let go of it at once.
    auto self = weak_from_this().lock();
    // The callback owns the stage too, so it can take it down after a later transition has
    // replaced proxyWindow_, or when self is null because no shared_ptr owns the animator.
    ui::GenieTransition::genieIn(imageView, duration, destination, edge,
                                 [self, stage, completion = std::move(completion)] {
                                     // Runs before the check below, so a completion that starts
                                     // another transition has already replaced proxyWindow_ when
                                     // it is compared.
                                     if (completion) {
                                         completion();
                                     }
                                     // A later transition may have put up a stage of its own; leave that one.
                                     if (self && self->proxyWindow_ == stage) {
                                         self->clearCache();
                                     } else {
                                         stage->orderOut();
                                     }
                                 });
}

std::shared_ptr<ui::Image> OVGenieWindowAnimator::imageWithWindow(uint32_t windowNumber) {
    auto application = ui::Application::sharedPointer();
    ui::Window* window = application ? application->windowWithWindowNumber(static_cast<int>(windowNumber)) : nullptr;
    if (!window) {
        return nullptr;
    }
    const ui::CairoCanvas& canvas = window->backingCanvas();
    if (canvas.pixelWidth() <= 1) {
        return nullptr;
    }
    return canvas.makeImage();
}

void OVGenieWindowAnimator::clearCache() {
    // Ordered out before it is released, because the transition's callback may still own the stage
    // and letting go here would not hide it.
    if (proxyWindow_) {
        proxyWindow_->orderOut();
    }
    proxyWindow_.reset();
}
