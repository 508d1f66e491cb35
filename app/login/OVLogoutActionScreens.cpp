/*
 * Builds, shows and removes the parts of a logout window through static helpers that keep no state
 * of their own. A screen starts hidden, attach() places and pins it in the holder, and detach()
 * undoes that before another takes its place. present() and dismiss() form the same kind of pair
 * for the whole window and its backdrop. The pins are constraints owned by the holder, so a view
 * should leave through detach() rather than by being removed directly.
 */
#include "app/login/OVLogoutActionScreens.h"

#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/controls/OVChildWindow.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVStrokeButton.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Action.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <map>
#include <vector>

namespace {

constexpr double kWidth = 400;
// The holder and the title strip add up to the window's height: 170 + 50 = 220.
constexpr double kHolderHeight = 170;
constexpr double kTitleHeight = 50;

ui::Font helveticaNeue(double size) {
    // Falls back to the system font of the same size where the family is not installed.
    return ui::Font::withName("Helvetica Neue", size).value_or(ui::Font::systemFont(size));
}

// The view must already be a subview of the holder, as the constraints tie the two together. A
// margin of 1 gives "H:|-1-[view]-1-|" and the same for V. Fractions are cut off by the cast, so
// 1.5 would pin at 1.
void pin(ui::View& view, ui::View& holder, double margin) {
    // Otherwise the constraints made from the autoresizing mask would compete with the pins.
    view.setTranslatesAutoresizingMaskIntoConstraints(false);
    const std::string edge = std::to_string(static_cast<int>(margin));
    const std::map<std::string, ui::View*> views = {{"view", &view}};
    for (const std::string& format :
         {"H:|-" + edge + "-[view]-" + edge + "-|", "V:|-" + edge + "-[view]-" + edge + "-|"}) {
        holder.addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
    }
}

} // namespace

// Both reference parameters are outputs: whatever they held is replaced by the new label and the
// new holder.
std::shared_ptr<OVChildWindow> OVLogoutActionScreens::makeWindow(std::shared_ptr<ui::TextField>& title,
                                                                 std::shared_ptr<ui::View>& holder) {
    auto window =
        std::make_shared<OVChildWindow>(ui::Rect(0, 0, kWidth, kHolderHeight + kTitleHeight), ui::Window::kBorderless);
    window->setBackgroundColor(ui::Color::rgb(0.11328125, 0.1171875, 0.12890625, 1));
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHolderHeight + kTitleHeight));
    window->setContentView(content);
    // The label spans 184 to 208 vertically, inside the strip from 170 to 220 that the holder
    // leaves free.
    title = addLabel(*content, {20, kHolderHeight + 14, kWidth - 40, 24});
    holder = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHolderHeight));
    content->addSubview(holder);
    return window;
}

std::shared_ptr<ui::View> OVLogoutActionScreens::makeScreen() {
    auto screen = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHolderHeight));
    // Stays hidden until attach() shows it.
    screen->setHidden(true);
    return screen;
}

std::shared_ptr<ui::TextField> OVLogoutActionScreens::addLabel(ui::View& parent, ui::Rect frame) {
    auto label = ui::TextField::wrappingLabelWithString("");
    label->setFrame(frame);
    label->setAlignment(ui::TextAlignment::Center);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<OVStrokeButton> OVLogoutActionScreens::addButton(ui::View& parent, ui::Rect frame,
                                                                 ui::ActionTarget& target, ui::Action action) {
    auto button = std::make_shared<OVStrokeButton>(frame);
    // The target is passed by address and the button is given no ownership, so the caller has to
    // keep it alive while the button can be clicked.
    button->setTarget(&target);
    button->setAction(std::move(action));
    parent.addSubview(button);
    return button;
}

std::string OVLogoutActionScreens::localized(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

void OVLogoutActionScreens::styleButton(OVStrokeButton& button, const std::string& titleKey) {
    const ui::Color grey = ui::Color::rgb(0.28125, 0.28125, 0.28125, 1);
    button.setFillColor(grey);
    button.setHoverColor(grey.withAlphaComponent(0.7));
    button.setUseFillButton(true);
    button.setButtonRadius(12);
    ui::ParagraphStyle centred;
    centred.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes attributes;
    attributes.font = helveticaNeue(14);
    attributes.foregroundColor = ui::Color::rgb(0.90625, 0.90625, 0.90625, 1);
    attributes.paragraphStyle = centred;
    const std::string title = localized(titleKey);
    // The plain title is set first and the styled one last, so the styled text is what remains on
    // the button.
    button.setTitle(title);
    button.setAttributedTitle(ui::AttributedString(title, attributes));
}

ui::AttributedString OVLogoutActionScreens::titleText(const std::string& text) {
    ui::ParagraphStyle style;
    style.setMaximumLineHeight(20);
    ui::TextAttributes attributes;
    attributes.font = helveticaNeue(18);
    attributes.foregroundColor = ui::Color::rgb(0.8671875, 0.8671875, 0.8671875, 1);
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

ui::AttributedString OVLogoutActionScreens::messageText(const std::string& text, bool centred) {
    ui::TextAttributes attributes;
    attributes.font = helveticaNeue(14);
    attributes.foregroundColor = ui::Color::rgb(0.41015625, 0.45703125, 0.5, 1);
    // Without the flag no paragraph style is set, so the text brings no alignment of its own.
    if (centred) {
        ui::ParagraphStyle style;
        style.setAlignment(ui::TextAlignment::Center);
        attributes.paragraphStyle = style;
    }
    return ui::AttributedString(text, attributes);
}

// The view must be owned by a shared_ptr, or shared_from_this() throws. It joins the holder before
// pin() because the constraints need both in one hierarchy, and is unhidden last, once it is in
// place.
void OVLogoutActionScreens::attach(ui::View& view, ui::View& holder, double margin) {
    view.setFrame(holder.bounds().insetBy(margin, margin));
    holder.addSubview(view.shared_from_this());
    pin(view, holder, margin);
    view.setHidden(false);
}

// Does nothing for a view without a holder, so a second call is harmless.
void OVLogoutActionScreens::detach(ui::View& view) {
    ui::View* holder = view.superview();
    if (!holder) {
        return;
    }
    // Gathered first and removed together, because removal changes the holder's constraints.
    // Either item can be the view, depending on which edge a pin describes, so both are compared.
    // Constraints kept inside the view itself stay.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> pins;
    for (const auto& constraint : holder->constraints()) {
        if (constraint->firstItem() == &view || constraint->secondItem() == &view) {
            pins.push_back(constraint);
        }
    }
    holder->removeConstraints(pins);
    view.removeFromSuperview();
}

std::shared_ptr<OVHorizontalStoreProgressController>
OVLogoutActionScreens::showProgress(ui::View& holder, ui::View* above, const std::string& messageKey) {
    auto progress = std::make_shared<OVHorizontalStoreProgressController>();
    // Message and colour are in place before the nib is loaded.
    progress->message = localized(messageKey);
    progress->backgroundColor = ui::Color::rgb(0.11328125, 0.1171875, 0.12890625, 1);
    progress->loadCustomNib();
    const std::shared_ptr<ui::View>& panel = progress->view();
    panel->setFrame(holder.bounds().insetBy(1, 1));
    // Ordering relative to `above` only makes sense between siblings. When it is null or sits
    // elsewhere, the panel simply goes on top.
    if (above && above->superview() == &holder) {
        holder.addSubview(panel, ui::OrderingMode::Below, above);
    } else {
        holder.addSubview(panel);
    }
    pin(*panel, holder, 1);
    return progress;
}

std::shared_ptr<OVBlurBackgroundViewController>
OVLogoutActionScreens::present(const std::shared_ptr<ui::Window>& window, ui::Window& mainWindow,
                               std::shared_ptr<ui::View>& container) {
    // An empty `container` is filled in for the caller, who then knows which view carries the
    // backdrop.
    if (!container) {
        container = mainWindow.contentView();
    }
    auto backdrop = std::make_shared<OVBlurBackgroundViewController>();
    if (container) {
        const std::shared_ptr<ui::View>& cover = backdrop->view();
        cover->setFrame(container->bounds());
        container->addSubview(cover);
        pin(*cover, *container, 0);
    }
    mainWindow.addChildWindow(window, ui::OrderingMode::Above);
    window->setMovable(false);
    window->makeKeyAndOrderFront();
    ui::Rect area = mainWindow.contentView() ? mainWindow.contentView()->bounds() : ui::Rect{};
    // The backdrop's bounds are converted to window coordinates, so a container that covers only
    // part of the main window still gets the dialog in its middle.
    if (container && backdrop->view()->superview()) {
        area = backdrop->view()->convertRectToView(backdrop->view()->bounds(), nullptr);
    }
    const ui::Rect parent = mainWindow.frame();
    const ui::Size size = window->frame().size;
    // Window origin plus area origin plus half the spare space. For a main window at (100, 50), an
    // area of 1000 by 700 at (0, 0) and a dialog of 400 by 220, this gives (100 + 300, 50 + 240) =
    // (400, 290).
    window->setFrameOrigin({parent.minX() + area.minX() + (area.width() - size.width) / 2,
                            parent.minY() + area.minY() + (area.height() - size.height) / 2});
    return backdrop;
}

void OVLogoutActionScreens::dismiss(std::shared_ptr<OVBlurBackgroundViewController>& backdrop,
                                    std::shared_ptr<ui::Window>& window) {
    // Asking for view() could load it just to take it away, so an unloaded backdrop is only
    // dropped.
    if (backdrop && backdrop->isViewLoaded()) {
        detach(*backdrop->view());
    }
    backdrop.reset();
    if (window) {
        window->orderOut();
        // The parent lists the window as its child, so it has to be taken off there before the
        // reference is dropped. Both of the caller's pointers end up null, which makes a repeated
        // call do nothing.
        if (ui::Window* parent = window->parentWindow()) {
            parent->removeChildWindow(window.get());
        }
        window.reset();
    }
}
