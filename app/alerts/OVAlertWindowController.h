#pragma once

#include "app/controls/OVCheckBox.h"
#include "app/controls/OVVibrantColorView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Button;
class LayoutConstraint;
}

// The simpler alert window: a translucent panel over a blurred background with two rows of buttons it lays out
// itself, default buttons on one side and alternate ones on the other, each answering with its tag (default items
// 0, 1, …, alternate items after them). Closing the window answers -1000. Callers show the window before filling it.
class OVAlertWindowController : public ui::WindowController, public ui::WindowDelegate {
public:
    static constexpr const char* kLayoutName = "OVAlertWindow";
    static constexpr int64_t kClosedResponse = -1000;
    static constexpr double kButtonHeight = 30.0;
    static constexpr double kButtonMinimumWidth = 100.0;
    static constexpr double kButtonTitlePadding = 20.0;
    static constexpr double kFadeDuration = 0.2;

    // A button of a row: a text or an image.
    struct Item {
        Item(std::string text) : title(std::move(text)) {}
        Item(const char* text) : title(text) {}
        Item(std::shared_ptr<ui::Image> picture) : image(std::move(picture)) {}
        std::string title;
        std::shared_ptr<ui::Image> image;
    };

    OVAlertWindowController();
    ~OVAlertWindowController() override;

    void loadWindow() override;
    void windowDidLoad() override;

    // Set before setAlertTitle; none keeps the title field's own colour.
    std::optional<ui::Color> titleColor;
    void setAlertTitle(const std::string& title);
    void setAlertButtons(const std::vector<Item>& defaultItems, const std::vector<Item>& alternateItems);
    int64_t runModal();
    void buttonClickHandler(ui::Button* sender);
    void suppressButtonStateChanged(ui::Button* sender);
    bool windowShouldClose(ui::Window& window) override;
    void windowWillClose(const Notification& notification) override;

    // The width a text button of this title takes.
    static double buttonWidthForTitle(const std::string& title);

    std::shared_ptr<ui::ImageView> alertIconView;
    std::shared_ptr<ui::TextField> titleField;
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<ui::View> defaultButtonContainerView;
    std::shared_ptr<ui::View> alternateButtonContainerView;
    std::shared_ptr<ui::LayoutConstraint> defaultButtonContainerWidth;
    std::shared_ptr<ui::LayoutConstraint> alternateButtonContainerWidth;
    // Its constant is the spacing between buttons and at the rows' ends.
    std::shared_ptr<ui::LayoutConstraint> trailing;
    std::shared_ptr<OVVibrantColorView> containerView;
    std::shared_ptr<ui::VisualEffectView> blurView;
    std::shared_ptr<OVCheckBox> suppressCheckBoxButton;
    // The buttons of each row, in item order.
    std::vector<std::shared_ptr<ui::Button>> defaultButtons;
    std::vector<std::shared_ptr<ui::Button>> alternateButtons;

private:
    std::vector<std::shared_ptr<ui::Button>> buildRow(const std::vector<Item>& items, ui::View& container,
                                                      ui::LayoutConstraint& width, int firstTag);
    void layoutTexts();
    void fadeOut();
};
