#pragma once

#include <memory>

namespace ui {
class TextField;
class View;
} // namespace ui

// The hint a drop zone lights while a drag is over it. The drop zone only switches it (both flags and the text's
// visibility), has its tracking areas brought up to date and asks for a redisplay; how it looks is the hint's own
// business, and it lives in a folder above the controls.
class OVDragAndDropViewFeedback {
public:
    virtual ~OVDragAndDropViewFeedback() = default;

    virtual void setShouldShowFeedback(bool show) = 0;
    virtual void setShouldDrawFeedback(bool draw) = 0;
    // The hint's text, when it has one.
    virtual std::shared_ptr<ui::TextField> feedbackTextField() const = 0;
    // The view that draws the hint.
    virtual ui::View& feedbackHostView() = 0;
};
