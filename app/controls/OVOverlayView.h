#pragma once

#include "app/controls/OVDismissalMonitors.h"
#include "app/controls/OVOverlayViewClickDelegate.h"

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>

// A tinted cover over a window's content while something is shown on top of it. A click outside it or a plain
// Escape asks the delegate whether to dismiss (no delegate: never); a dismissal swallows the event and removes the
// monitors. Clicks on the cover itself stop here, reaching neither the delegate nor the views beneath.
class OVOverlayView : public ui::View {
public:
    explicit OVOverlayView(ui::Rect frame = {});
    ~OVOverlayView() override;

    ui::Color overlayColor() const { return overlayColor_; }
    void setOverlayColor(ui::Color color) { overlayColor_ = color; }
    std::weak_ptr<OVOverlayViewClickDelegate> clickDelegate() const { return clickDelegate_; }
    void setClickDelegate(std::weak_ptr<OVOverlayViewClickDelegate> delegate) { clickDelegate_ = std::move(delegate); }

    // Removes the event monitors: the owner is taking the cover down.
    void viewWillDismiss() { ov_removeEventMonitors(); }
    void ov_addEventMonitors() { monitors_.add(); }
    void ov_removeEventMonitors() { monitors_.remove(); }
    bool hasEventMonitors() const { return monitors_.isInstalled(); }

    void mouseDown(const ui::Event&) override {}
    bool allowsVibrancy() const override;
    void drawRect(const ui::Rect& dirtyRect) override;

protected:
    // Sets the tint at creation; subclasses give their own.
    virtual void ov_initializeColor() { overlayColor_ = ui::Color::clear(); }
    void finishInitialization();

private:
    bool askOutside();
    bool askEscape(const ui::Event& event);

    ui::Color overlayColor_ = ui::Color::clear();
    std::weak_ptr<OVOverlayViewClickDelegate> clickDelegate_;
    OVDismissalMonitors monitors_;
};
