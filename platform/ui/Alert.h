#pragma once

#include "platform/ui/ActionTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Button;
class Image;
class ModalPresentation;
class Window;

// A message with up to three buttons, shown as a modal window of our own or as a sheet on a window. The buttons
// answer 1000, 1001 and 1002 in the order they were added; the first is the default (Return), one titled "Cancel"
// answers Escape and one titled "Don't Save" Command-D. A suppression check box may sit under the text.
class Alert : public ActionTarget, public std::enable_shared_from_this<Alert> {
public:
    enum class Style { Warning = 0, Informational = 1, Critical = 2 };
    static constexpr int kFirstButtonReturn = 1000;
    static constexpr int kSecondButtonReturn = 1001;
    static constexpr int kThirdButtonReturn = 1002;
    static constexpr size_t kMaxButtons = 3;
    static constexpr const char* kSuppressionTitle = "Do not show this message again";

    Alert();
    ~Alert() override;
    Alert(const Alert&) = delete;
    Alert& operator=(const Alert&) = delete;

    const std::string& messageText() const { return messageText_; }
    void setMessageText(std::string text) { messageText_ = std::move(text); }
    const std::string& informativeText() const { return informativeText_; }
    void setInformativeText(std::string text) { informativeText_ = std::move(text); }
    Style alertStyle() const { return style_; }
    void setAlertStyle(Style style) { style_ = style; }
    const std::shared_ptr<Image>& icon() const { return icon_; }
    void setIcon(std::shared_ptr<Image> icon) { icon_ = std::move(icon); }

    // Adds a button, up to three; nullptr beyond that.
    std::shared_ptr<Button> addButtonWithTitle(std::string title);
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
    bool showsSuppressionButton() const { return showsSuppression_; }
    void setShowsSuppressionButton(bool shows) { showsSuppression_ = shows; }
    // The check box, made on first use.
    Button* suppressionButton();

    // The alert's window, laid out for the current texts and buttons.
    Window& window();
    // Shows the alert modally and returns the code of the button pressed (or the session's end code when the
    // session is stopped otherwise). With no buttons an "OK" button is added.
    int runModal();
    // Attaches the alert to the window as a sheet; the handler gets the code of the button pressed.
    void beginSheetModalForWindow(Window& window, std::function<void(int)> completionHandler);

    // The buttons' action.
    void buttonPressed(Button* sender);

private:
    void layout();
    void installKeyMonitor();
    void removeKeyMonitor();

    std::string messageText_;
    std::string informativeText_;
    Style style_ = Style::Warning;
    std::shared_ptr<Image> icon_;
    std::vector<std::shared_ptr<Button>> buttons_;
    bool showsSuppression_ = false;
    std::shared_ptr<Button> suppression_;
    std::shared_ptr<Window> window_;
    bool modal_ = false;
    std::unique_ptr<ModalPresentation> sheet_;
    std::function<void(int)> sheetCompletion_;
    std::shared_ptr<Alert> keepAlive_;
    uint64_t keyMonitor_ = 0;
};

} // namespace ui
