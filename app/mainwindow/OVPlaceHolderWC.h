#pragma once

#include "app/mainwindow/OVWindowDelegate.h"

#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>

// A transparent window that hands its close events to a delegate (window nib "OVPlaceholderWindow").
class OVPlaceHolderWC : public ui::WindowController, public ui::WindowDelegate {
public:
    static constexpr const char* kWindowNibName = "OVPlaceholderWindow";

    OVPlaceHolderWC();
    ~OVPlaceHolderWC() override;

    std::shared_ptr<OVWindowDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVWindowDelegate> delegate) { delegate_ = std::move(delegate); }

    void windowDidLoad() override;
    void windowWillClose(const Notification& notification) override;
    // Without a delegate the window stays open.
    bool windowShouldClose(ui::Window& window) override;
    ui::Rect windowWillPositionSheet(ui::Window& window, const ui::Rect& rect) override;

private:
    std::weak_ptr<OVWindowDelegate> delegate_;
};
