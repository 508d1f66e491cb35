#pragma once

#include "app/alerts/OVIncompatibleAppCommunicationHandler.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVSmallStrokeButton.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBarDelegate.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class LayoutConstraint;
}

// The standard alert window: a title, a message, an optional icon, up to four buttons and an optional accessory
// (the do-not-show-again box as a rule), mirrored on the Touch Bar. Run modally it answers with the index of the
// pressed button in the order of its titles, or -1000 when the window is closed. The layout is built for its texts:
// the message wraps at 360 points, buttons stand in a row from the right with the first rightmost; Return presses
// the first button and Escape one titled "Cancel".
class OVCustomAlertWindowController : public ui::WindowController,
                                      public ui::WindowDelegate,
                                      public ui::TouchBarDelegate {
public:
    static constexpr const char* kLayoutName = "OVCustomAlertWindow";
    static constexpr const char* kTouchBarIdentifier = "AlertTouchBarIdentifier";
    static constexpr int64_t kClosedResponse = -1000;
    static constexpr double kFadeDuration = 0.2;
    static constexpr double kMessageWidth = 360.0;
    static constexpr double kButtonHeight = 24.0;
    static constexpr double kButtonMinimumWidth = 98.0;
    static constexpr double kTouchBarButtonWidth = 100.0;
    static constexpr double kTouchBarButtonSpacing = 20.0;
    static constexpr double kTouchBarButtonHeight = 28.0;

    OVCustomAlertWindowController();
    explicit OVCustomAlertWindowController(bool shouldShowCloseButton);
    ~OVCustomAlertWindowController() override;

    // The layout this controller builds; variants name their own.
    virtual std::string getAlertXib() const { return kLayoutName; }

    // ---- Content, set before the run.
    void setAlertTitle(const std::string& title);
    void setAlertDescription(const std::string& description);
    void setAlertDescriptionOnly(const std::string& description);
    void setAttributedTitleString(const ui::AttributedString& title);
    void setAttributedDescString(const ui::AttributedString& description);
    void setAlertfont(const ui::Font& font);
    void setAlertcolor(const ui::Color& color);
    void setDescriptionFont(const ui::Font& font);
    void setDescriptionColor(const ui::Color& color);
    void setAlertIconImage(std::shared_ptr<ui::Image> image);
    // One to four titles; the first goes to button1, buttons without a title stay hidden.
    virtual void setAlertButtonTitles(const std::vector<std::string>& titles);
    virtual void setAccessoryView(const std::shared_ptr<ui::View>& view);
    // Places the check box under the message once; a later call changes nothing.
    virtual void showSuppressButtonWithTitle(const std::string& title, int state);
    std::string alertTitle() const;
    std::string alertDescription() const;
    int suppressButtonState() const;
    void setAlertDelegate(std::weak_ptr<OVIncompatibleAppCommunicationHandler> delegate) {
        alertDelegate_ = std::move(delegate);
    }
    bool showCloseButton() const { return showCloseButton_; }

    // ---- Running.
    // Centres the window, runs it modally, records the time of the run ("ModalAlertDate") and answers.
    int64_t runModal();
    // Centres and shows the window without a modal run, for a question that must not hold up the rest of the
    // program. `answered` gets what runModal would have answered, once; the controller keeps itself until then.
    void showWithAnswer(std::function<void(int64_t answer)> answered);
    void buttonClickHandler(ui::Button* sender);
    void touchbarButtonClick(ui::Button* sender);
    void ov_suppressButtonStateChanged(ui::Button* sender);
    bool windowShouldClose(ui::Window& window) override;
    void windowWillClose(const Notification& notification) override;

    // ---- Touch Bar.
    std::shared_ptr<ui::TouchBar> makeTouchBar() override;
    std::shared_ptr<ui::TouchBarItem> touchBarMakeItemForIdentifier(ui::TouchBar& touchBar,
                                                                    const std::string& identifier) override;
    std::shared_ptr<ui::View> addButttonsToView();

    // ---- The window's parts (the window owns them).
    std::shared_ptr<OVSmallStrokeButton> button1;
    std::shared_ptr<OVSmallStrokeButton> button2;
    std::shared_ptr<OVSmallStrokeButton> button3;
    std::shared_ptr<OVSmallStrokeButton> button4;
    std::shared_ptr<OVCheckBox> suppressCheckboxButton;
    std::vector<std::shared_ptr<OVSmallStrokeButton>> buttonsArray;
    std::shared_ptr<ui::TextField> descriptionField;
    std::shared_ptr<ui::VisualEffectView> visualsView;
    std::shared_ptr<ui::ImageView> alertIconView;
    std::shared_ptr<ui::TextField> titleField;
    std::shared_ptr<ui::View> horizontalLine;
    std::shared_ptr<OVCustomBackgroundView> alertBarView;
    std::shared_ptr<ui::TextField> descriptionOnlyField;
    std::weak_ptr<ui::View> accessoryView;
    // What placed the accessory, for tests and variants.
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& accessoryConstraints() const {
        return accessoryConstraints_;
    }

    void loadWindow() override;

protected:
    // Variants: no loading here; the subclass loads once its own parts exist.
    struct Deferred {};
    OVCustomAlertWindowController(Deferred, bool shouldShowCloseButton);
    // Loads the layout and styles the buttons.
    void loadLayout();

    // The layout's views, made for this controller: the base makes the parts above; variants add theirs.
    virtual void buildLayout(ui::View& content);
    // Frames for the current texts; variants keep the same column and add their own parts.
    virtual void layoutContent();
    virtual void reStructureButtonConstraints(OVSmallStrokeButton& button);
    virtual ui::Font checkBoxFont() const;
    virtual ui::Color checkBoxColor() const;
    // Width of the text column; the window grows with it.
    virtual double messageWidth() const { return kMessageWidth; }
    // Space between the bar and the title; a variant may pull the content up into the title's place.
    virtual double titleTopSpace() const { return 16.0; }
    // Room under the buttons for a variant's own parts.
    virtual double footerHeight() const { return 0.0; }
    // Lays out a variant's own parts once the base frames are set.
    virtual void layoutExtras(double /*height*/) {}
    // Titles and colours of every button, then the vertical-justify rule and the size constraints.
    void ov_applyButtonAttributes();
    void ov_setUpWindow(bool hide);
    // The visible buttons from the right; the row's left edge.
    double layoutButtonRow(double y, double rightEdge);
    // Height of text wrapped at a width in a field's font (0 for no text).
    static double wrappedHeight(const ui::TextField& field, double width);
    void relayout();

    std::vector<std::shared_ptr<ui::LayoutConstraint>> accessoryConstraints_;
    // Height the accessory asked for when it was placed.
    double accessoryHeight_ = 0.0;
    // The gaps above and below the accessory (below: to the line over the buttons), fixed when it was placed.
    double accessoryGap_ = 0.0;
    double accessoryGapBelow_ = 0.0;

private:
    void fadeOut();
    // Hands a shown-without-a-run window's answer over, once.
    void deliverAnswer(int64_t answer);
    void installKeyMonitor();
    void focusDefaultButton();
    void removeKeyMonitor();

    bool showCloseButton_ = false;
    bool loaded_ = false;
    std::weak_ptr<OVIncompatibleAppCommunicationHandler> alertDelegate_;
    uint64_t keyMonitor_ = 0;
    bool running_ = false;
    std::function<void(int64_t)> answered_;
    // Shown for an answer: the alert is kept (in a list of such alerts) until it has one.
    bool awaitingAnswer_ = false;
};
