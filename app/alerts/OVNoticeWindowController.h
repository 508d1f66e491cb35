#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Rect.h"
#include "platform/ui/WindowController.h"

#include <functional>
#include <memory>
#include <string>

class OVCustomBackgroundView;
class OVSmallStrokeButton;

namespace ui {
class TextField;
class Window;
} // namespace ui

// What every small notice shares: a borderless window above all others (level 1000) holding a dark rounded card,
// slid in from the right to rest 30 points inside the right edge and 40 below the top edge of the display that shows
// the main window, and closed by fading out and telling its owner, which then drops it. Subclasses add their texts
// and buttons, and lay them out so that the window takes its final size before it is placed. Main thread only.
class OVNoticeWindowController : public ui::WindowController {
public:
    static constexpr double kRightMargin = 30.0;
    static constexpr double kTopMargin = 40.0;
    static constexpr double kDefaultMaximumLineHeight = 14.0;
    static constexpr double kCardWidth = 320.0;
    // The white's alpha for the notices' explanatory texts: the least that still reads at 4.5:1 on the card.
    static constexpr double kInfoTextAlpha = 0.5;

    // The card, the white of the texts (at the alpha each use gives) and the blue of the buttons.
    static ui::Color cardColor();
    static ui::Color noticeWhite(double alpha);
    static ui::Color noticeBlue();

    explicit OVNoticeWindowController(std::string windowNibName);
    ~OVNoticeWindowController() override;

    // Runs once the notice has closed; the owner drops the notice in it. A notice whose owner is gone closes all the
    // same.
    void setNoticeDidClose(std::function<void()> didClose) { noticeDidClose_ = std::move(didClose); }
    OVCustomBackgroundView* contentCard() const { return card_.get(); }

    // Lays the notice out, makes it opaque and queues the slide-in after the current event.
    virtual void showNotice();
    // Fades the window out, orders it out and tells the owner once.
    virtual void hideNotice();
    bool hasClosed() const { return closed_; }

    void loadWindow() override;
    void windowDidLoad() override;

    // The whole frame of the display that shows the main window, else of the primary display, in screen coordinates.
    static ui::Rect noticeScreenFrame();
    // Where the main window is: by default none, so notices go to the primary display. The router supplies its own.
    static void setMainWindowSource(std::function<std::shared_ptr<ui::Window>()> source);
    // Places the notice's window just right of its resting place, brings it to the front as key window and
    // animates it in. Nothing happens without a window. While the status menu is open the notice waits for it to
    // close.
    static void slideInNotice(const std::shared_ptr<OVNoticeWindowController>& notice);
    // The status menu drops from the tray at the screen's top, where the notices rest: while it is open the notices
    // on screen stand beneath it (above ordinary windows still), so that they do not cover its sliders, and new ones
    // wait. Main thread.
    static void setStatusMenuOpen(bool open);
    static bool isStatusMenuOpen();
    // The look of a notice button: centred white title in the extra-light 13 face, white stroke at 0.6, blue fill,
    // corner radius 2.
    static void styleNoticeButton(OVSmallStrokeButton& button, const std::string& titleKey);
    // The table's text for a key (the key itself when the table has none).
    static std::string localized(const std::string& key);
    // A notice label's text: word-wrapped, left-aligned, no extra spacing, at most `maximumLineHeight` per line.
    static ui::AttributedString labelText(const std::string& text, double whiteAlpha, const ui::Font& font,
                                          double maximumLineHeight = kDefaultMaximumLineHeight);

protected:
    // The notice's own views, added to the card while the window is built.
    virtual void buildContent(OVCustomBackgroundView& card) = 0;
    // The notice's texts and button colours, once the card is set up.
    virtual void setUpTexts() = 0;
    // Places the views and sizes the window to them.
    virtual void layoutNotice() = 0;
    // The common close without the fade (for notices whose fade is their own): order out, tell the owner once.
    void finishClose();
    // The common first steps of showing: layout, alpha 1.
    void prepareWindowForShowing();
    // Queues the slide-in of this notice on the main queue.
    void queueSlideIn();

    // Helpers for layouts: a wrapping label, its height at a width, and a window sized to a content height.
    static std::shared_ptr<ui::TextField> makeLabel();
    static double textHeight(const ui::AttributedString& text, double width);
    void setContentHeight(double height);

private:
    std::shared_ptr<OVCustomBackgroundView> card_;
    std::function<void()> noticeDidClose_;
    bool closed_ = false;
};
