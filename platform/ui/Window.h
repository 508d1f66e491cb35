#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Rect.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowAnimator.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Application;
class CairoCanvas;
class GraphicsContext;
class TextView;
class ViewController;
class WindowDelegate;

// A top-level window. Its frame is in screen coordinates (origin bottom-left, y up); the content view fills it.
// On Linux the window manager draws any title bar outside the frame, so frame and content rectangle coincide;
// a window with a full-size content view draws its own title-bar buttons. Windows are shared objects: the
// application keeps the ones on screen alive.
class Window : public Responder, public std::enable_shared_from_this<Window> {
public:
    // Style mask bits.
    static constexpr uint32_t kBorderless = 0;
    static constexpr uint32_t kTitled = 1u << 0;
    static constexpr uint32_t kClosable = 1u << 1;
    static constexpr uint32_t kMiniaturizable = 1u << 2;
    static constexpr uint32_t kResizable = 1u << 3;
    static constexpr uint32_t kUtilityWindow = 1u << 4;
    static constexpr uint32_t kNonactivatingPanel = 1u << 7;
    static constexpr uint32_t kFullSizeContentView = 1u << 15;

    // Levels: higher levels float above lower ones.
    static constexpr int kNormalLevel = 0;
    static constexpr int kFloatingLevel = 3;
    static constexpr int kModalPanelLevel = 8;
    static constexpr int kMainMenuLevel = 24;
    static constexpr int kStatusLevel = 25;
    static constexpr int kPopUpMenuLevel = 101;
    static constexpr int kScreenSaverLevel = 1000;

    enum class ButtonKind { Close = 0, Miniaturize = 1, Zoom = 2 };
    enum class TitleVisibility { Visible = 0, Hidden = 1 };

    static constexpr const char* kDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
    static constexpr const char* kDidResignKeyNotification = "NSWindowDidResignKeyNotification";
    static constexpr const char* kDidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
    static constexpr const char* kDidResignMainNotification = "NSWindowDidResignMainNotification";
    static constexpr const char* kWillCloseNotification = "NSWindowWillCloseNotification";
    static constexpr const char* kWillMiniaturizeNotification = "NSWindowWillMiniaturizeNotification";
    static constexpr const char* kDidMiniaturizeNotification = "NSWindowDidMiniaturizeNotification";
    static constexpr const char* kDidDeminiaturizeNotification = "NSWindowDidDeminiaturizeNotification";
    static constexpr const char* kDidMoveNotification = "NSWindowDidMoveNotification";
    static constexpr const char* kDidResizeNotification = "NSWindowDidResizeNotification";
    // Posted once by a makeFirstResponder that changed the first responder (a hand-on while becoming, as a text
    // field to its field editor, is part of the same change); the user info holds the responder that had the focus
    // (read it with oldFirstResponder).
    static constexpr const char* kFirstResponderDidChangeNotification = "NSWindowFirstResponderDidChangeNotification";
    static constexpr const char* kOldFirstResponderKey = "NSOldFirstResponder";

    Window(const Rect& contentRect, uint32_t styleMask);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Frame.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame, bool display = true);
    void setFrameOrigin(Point origin);
    void setFrameTopLeftPoint(Point point);
    void setContentSize(Size size);
    // Centres the window a little above the middle of its screen, as the platform does.
    void center();
    // The rectangle moved so that its top edge stays within the screen's visible frame.
    virtual Rect constrainFrameRectToScreen(const Rect& frame, const std::optional<Screen>& screen) const;
    Rect contentRectForFrameRect(const Rect& frame) const { return frame; }
    Rect frameRectForContentRect(const Rect& content) const { return content; }
    // The screen the window is mostly on.
    std::optional<Screen> screen() const;
    double backingScaleFactor() const;

    // Appearance.
    uint32_t styleMask() const { return styleMask_; }
    void setStyleMask(uint32_t mask);
    int level() const { return level_; }
    void setLevel(int level);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(Color color);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool hasShadow);
    double alphaValue() const { return alpha_; }
    // The animating proxy: its alpha and frame changes move over the current animation context's duration. A window
    // that no shared pointer owns gets a proxy that changes nothing.
    WindowAnimator animator();
    void setAlphaValue(double alpha);
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool transparent);
    TitleVisibility titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(TitleVisibility visibility);
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool isMovable() const { return movable_; }
    void setMovable(bool movable) { movable_ = movable; }
    // Whether hiding the application (Application::hide) takes this window off screen too; true by default.
    bool canHide() const { return canHide_; }
    void setCanHide(bool canHide) { canHide_ = canHide; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }
    // The title-bar buttons; drawn by the window itself when it has a full-size content view.
    View* standardWindowButton(ButtonKind kind) const;

    // Content.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    void setContentView(std::shared_ptr<View> view);
    const std::shared_ptr<ViewController>& contentViewController() const { return contentViewController_; }
    // The controller's view becomes the content view.
    void setContentViewController(std::shared_ptr<ViewController> controller);
    // Not owned; clear it before the delegate goes away.
    WindowDelegate* delegate() const { return delegate_; }
    // The editor a text field (the client) edits with; fields ask here first. By default the delegate's editor if
    // it supplies one, else the window's shared editor (made when `create` is true and there is none yet).
    virtual std::shared_ptr<TextView> fieldEditor(bool create, ActionTarget* client);
    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

    // Ordering and state.
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderOut();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void makeMainWindow();
    // Closes without asking the delegate.
    void close();
    // Closes as the close button does: asks the delegate first.
    void performClose();
    void miniaturize();
    void deminiaturize();
    // Fills the screen's visible frame, or returns to the frame before.
    void zoom();
    bool isVisible() const { return visible_; }
    bool isKeyWindow() const;
    bool isMainWindow() const;
    bool isMiniaturized() const { return miniaturized_; }
    bool isZoomed() const { return zoomedFrom_.has_value(); }
    // Borderless windows cannot take the keyboard unless a subclass says so.
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    int windowNumber() const { return windowNumber_; }

    // Child windows move with their parent and stay above it.
    void addChildWindow(const std::shared_ptr<Window>& child, OrderingMode mode);
    void removeChildWindow(Window* child);
    std::vector<std::shared_ptr<Window>> childWindows() const { return children_; }
    Window* parentWindow() const { return parent_; }

    // Coordinates: window (origin at the frame's bottom-left) ↔ screen.
    Rect convertRectToScreen(const Rect& rect) const;
    Rect convertRectFromScreen(const Rect& rect) const;
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;
    Point mouseLocationOutsideOfEventStream() const;

    // Events.
    virtual void sendEvent(const Event& event);
    // Reached by presses no view took. On the window's draggable background the press stays a click until the
    // pointer travels a few points with the button held; only then does the window follow it, until the release.
    void mouseDown(const Event& event) override;
    // Whether a press at that point, if no view takes it, may move the window.
    bool canMoveByDragAt(Point locationInWindow) const;
    // The window itself when no view holds the focus.
    Responder* firstResponder() const;
    // The view the left button was pressed in, until its release: drags and the release go to it.
    std::shared_ptr<View> pressedView() const { return mouseDownView_.lock(); }
    // nullptr gives the focus back to the window. False when the current one refuses to resign or the new one
    // refuses to become.
    bool makeFirstResponder(Responder* responder);
    // The responder that had the focus before the change kFirstResponderDidChangeNotification reports (the window
    // itself when no view had it). Valid only while that notification is delivered; nullptr for other notes.
    static Responder* oldFirstResponder(const fnd::NotificationCenter::Notification& note);
    // The key-view loop: the next (or previous) view that Tab stops at, in the order the views appear, wrapping
    // around; the field being edited counts as its text field.
    // The views Tab and Shift-Tab walk, in the order Tab visits them: visible views that can become key views,
    // front to back in the tree.
    std::vector<View*> keyViewLoop() const;
    // The appearance name set on the window (empty: none) and the one in force: its own, else its parent's.
    const std::string& appearance() const { return appearance_; }
    void setAppearance(std::string name) { appearance_ = std::move(name); }
    std::string effectiveAppearance() const;
    void selectNextKeyView();
    void selectPreviousKeyView();
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMoved_ = accepts; }
    // Files dropped at a point of the window: offered to the view there and up its superviews.
    bool handleFileDrop(const std::vector<std::string>& paths, Point locationInWindow);

    // Display.
    bool viewsNeedDisplay() const { return !dirty_.isEmpty(); }
    void setViewsNeedDisplay(bool needsDisplay);
    void setNeedsDisplayInRect(const Rect& rectInWindow);
    void display();
    void displayIfNeeded();
    void displayRect(const Rect& rectInWindow);
    // The backing store, drawn first if needed.
    const CairoCanvas& backingCanvas();
    // The backing store as it is, or nullptr before the first drawing.
    const CairoCanvas* backingStore() const { return backing_.get(); }
    // Draws if needed and saves the window's pixels.
    fnd::Status writePNG(const std::string& path);

    // For the window system, the application and the view tree.
    void viewWillLeave(View& view);
    void didChangeKeyState(bool isKey);
    void didChangeMainState(bool isMain);
    // The frame changed on screen (moved or resized by the user or the window manager).
    void frameChangedByWindowSystem(const Rect& frame);
    // The root of the view tree: holds the content view and the title-bar buttons.
    View& frameView() const { return *frameView_; }
    // Opaque storage for the window server.
    std::shared_ptr<void>& serverData() { return serverData_; }

private:
    std::string appearance_;
    void layoutTitlebar();
    void applyFrame(const Rect& frame, bool tellServer);
    void updateTracking(const Event& event, bool pointerInside);
    void dispatchMouse(const Event& event);
    bool beginMoveDrag(const Event& event);
    // The ring around the focused view, in window coordinates (empty: none shows), and its drawing.
    Rect focusRingRect() const;
    void drawFocusRing(GraphicsContext& context, const Rect& region);
    void noteFocusRingChanged();
    void followDrag();
    using DelegateMethod = void (WindowDelegate::*)(const fnd::NotificationCenter::Notification&);
    void notify(const char* name, DelegateMethod method);
    std::shared_ptr<Window> self();
    std::shared_ptr<Application> app() const;
    void resignKeyIfNeeded();
    void selectKeyView(int direction, View* from);
    View* focusedKeyView() const;

    std::weak_ptr<Application> app_;
    int windowNumber_ = 0;
    Rect frame_;
    uint32_t styleMask_;
    int level_ = kNormalLevel;
    Color backgroundColor_ = Color::windowBackground();
    bool opaque_ = true;
    bool hasShadow_ = true;
    double alpha_ = 1.0;
    bool titlebarTransparent_ = false;
    TitleVisibility titleVisibility_ = TitleVisibility::Visible;
    std::string title_;
    bool movable_ = true;
    bool canHide_ = true;
    bool movableByBackground_ = false;
    bool acceptsMouseMoved_ = false;
    bool visible_ = false;
    bool miniaturized_ = false;
    std::optional<Rect> zoomedFrom_;

    std::shared_ptr<View> frameView_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> titlebarView_;
    std::vector<std::shared_ptr<View>> buttons_;
    std::shared_ptr<ViewController> contentViewController_;
    WindowDelegate* delegate_ = nullptr;
    Window* parent_ = nullptr;
    std::vector<std::shared_ptr<Window>> children_;
    Responder* firstResponder_ = nullptr;
    // Nesting of makeFirstResponder: only the outermost call posts the change.
    int responderChangeDepth_ = 0;
    std::weak_ptr<View> mouseDownView_;
    std::weak_ptr<View> rightMouseDownView_;
    std::weak_ptr<View> otherMouseDownView_;
    struct MoveDrag {
        Point mouseStart;
        Point originStart;
        bool moving = false;
    };
    std::optional<MoveDrag> moveDrag_;
    // Where the focus ring was last drawn, to be cleared when the focus moves.
    Rect focusRingDrawn_;

    std::unique_ptr<CairoCanvas> backing_;
    Rect dirty_;
    // A display pass is drawing: asking for another then waits for the next cycle.
    bool displaying_ = false;
    std::shared_ptr<void> serverData_;
};

} // namespace ui
