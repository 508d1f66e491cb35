#pragma once

#include "platform/foundation/ValueFwd.h"
#include "platform/ui/Point.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class TrackingArea;
class Window;

// An input event as the platform describes it: type and mask numbering, modifier bits and virtual key codes are
// the platform's own, because product code compares them with literal values. Locations are in the window's
// coordinates (origin bottom-left, y up); timestamps are seconds on the process clock.
class Event {
public:
    enum class Type {
        LeftMouseDown = 1,
        LeftMouseUp = 2,
        RightMouseDown = 3,
        RightMouseUp = 4,
        MouseMoved = 5,
        LeftMouseDragged = 6,
        RightMouseDragged = 7,
        MouseEntered = 8,
        MouseExited = 9,
        KeyDown = 10,
        KeyUp = 11,
        FlagsChanged = 12,
        SystemDefined = 14,
        ApplicationDefined = 15,
        CursorUpdate = 17,
        ScrollWheel = 22,
        OtherMouseDown = 25,
        OtherMouseUp = 26,
        OtherMouseDragged = 27,
    };

    static constexpr uint64_t maskFor(Type type) { return uint64_t{1} << static_cast<int>(type); }
    static constexpr uint64_t kAnyEventMask = ~uint64_t{0};

    // Device-independent modifier bits.
    static constexpr uint64_t kCapsLockFlag = 1u << 16;
    static constexpr uint64_t kShiftFlag = 1u << 17;
    static constexpr uint64_t kControlFlag = 1u << 18;
    static constexpr uint64_t kOptionFlag = 1u << 19;
    static constexpr uint64_t kCommandFlag = 1u << 20;
    static constexpr uint64_t kNumericPadFlag = 1u << 21;
    static constexpr uint64_t kHelpFlag = 1u << 22;
    static constexpr uint64_t kFunctionFlag = 1u << 23;
    static constexpr uint64_t kDeviceIndependentFlagsMask = 0xffff0000u;
    // Raw flags of every event the window system delivers carry this bit, so a plain key press reads 0x100.
    static constexpr uint64_t kRawEventFlag = 0x100;
    // Device-dependent bits telling which side's modifier is held.
    static constexpr uint64_t kLeftControlFlag = 0x0001;
    static constexpr uint64_t kLeftShiftFlag = 0x0002;
    static constexpr uint64_t kRightShiftFlag = 0x0004;
    static constexpr uint64_t kLeftCommandFlag = 0x0008;
    static constexpr uint64_t kRightCommandFlag = 0x0010;
    static constexpr uint64_t kLeftOptionFlag = 0x0020;
    static constexpr uint64_t kRightOptionFlag = 0x0040;
    static constexpr uint64_t kRightControlFlag = 0x2000;

    // System-defined events of the auxiliary control buttons carry the media and volume keys in data1: the key code
    // in bits 16–31, the key state in bits 8–15 and the repeat mark in bit 0.
    static constexpr int16_t kAuxControlButtonsSubtype = 8;
    static constexpr int64_t kAuxKeyDownState = 0xA;
    static constexpr int64_t kAuxKeyUpState = 0xB;
    static constexpr uint16_t kAuxKeySoundUp = 0, kAuxKeySoundDown = 1, kAuxKeyMute = 7, kAuxKeyPlay = 16,
                              kAuxKeyNext = 17, kAuxKeyPrevious = 18, kAuxKeyFast = 19, kAuxKeyRewind = 20;

    explicit Event(Type type = Type::ApplicationDefined) : type_(type) {}

    static Event mouseEvent(Type type, Point locationInWindow, int windowNumber, uint64_t modifierFlags = kRawEventFlag,
                            int clickCount = 1);
    static Event keyEvent(Type type, uint16_t keyCode, std::string characters, std::string charactersIgnoringModifiers,
                          int windowNumber, uint64_t modifierFlags = kRawEventFlag, bool isARepeat = false);
    static Event scrollEvent(Point locationInWindow, double deltaX, double deltaY, bool precise, int windowNumber,
                             uint64_t modifierFlags = kRawEventFlag);
    // A media or volume key going down or up; it belongs to no window.
    static Event auxControlButtonEvent(uint16_t keyCode, bool down, bool isARepeat = false,
                                       uint64_t modifierFlags = kRawEventFlag);

    Type type() const { return type_; }
    Point locationInWindow() const { return location_; }
    void setLocationInWindow(Point location) { location_ = location; }
    // Raw flags: device-independent bits plus the device-dependent ones.
    uint64_t modifierFlags() const { return modifierFlags_; }
    void setModifierFlags(uint64_t flags) { modifierFlags_ = flags; }
    double timestamp() const { return timestamp_; }
    void setTimestamp(double timestamp) { timestamp_ = timestamp; }
    int windowNumber() const { return windowNumber_; }
    void setWindowNumber(int number) { windowNumber_ = number; }
    // The window with that number, if it still exists.
    Window* window() const;

    int clickCount() const { return clickCount_; }
    void setClickCount(int count) { clickCount_ = count; }
    // 0 left, 1 right, 2 middle, …
    int buttonNumber() const { return buttonNumber_; }
    void setButtonNumber(int number) { buttonNumber_ = number; }

    uint16_t keyCode() const { return keyCode_; }
    const std::string& characters() const { return characters_; }
    const std::string& charactersIgnoringModifiers() const { return charactersIgnoringModifiers_; }
    bool isARepeat() const { return isARepeat_; }

    // System-defined events only.
    int16_t subtype() const { return subtype_; }
    int64_t data1() const { return data1_; }
    int64_t data2() const { return data2_; }

    double scrollingDeltaX() const { return scrollX_; }
    double scrollingDeltaY() const { return scrollY_; }
    // Line-based deltas; for precise (trackpad) scrolling these are the point deltas scaled down.
    double deltaX() const { return precise_ ? scrollX_ / kPointsPerLine : scrollX_; }
    double deltaY() const { return precise_ ? scrollY_ / kPointsPerLine : scrollY_; }
    bool hasPreciseScrollingDeltas() const { return precise_; }

    // Entered, exited and moved events from a tracking area carry it and its user info.
    const std::shared_ptr<TrackingArea>& trackingArea() const { return trackingArea_; }
    void setTrackingArea(std::shared_ptr<TrackingArea> area) { trackingArea_ = std::move(area); }
    const fnd::Value& userData() const;

    // Monitors. A local monitor sees the application's own events before any window does and may change or swallow
    // them (by returning nullopt); a global one observes events meant for other applications. The returned id
    // removes it; 0 is never an id.
    using LocalMonitor = std::function<std::optional<Event>(const Event&)>;
    using GlobalMonitor = std::function<void(const Event&)>;
    static uint64_t addLocalMonitorForEventsMatchingMask(uint64_t mask, LocalMonitor handler);
    static uint64_t addGlobalMonitorForEventsMatchingMask(uint64_t mask, GlobalMonitor handler);
    static void removeMonitor(uint64_t monitor);

    // The pointer's position in screen coordinates.
    static Point mouseLocation();
    // The longest gap between the clicks of a double click.
    static constexpr double doubleClickInterval() { return 0.5; }

private:
    static constexpr double kPointsPerLine = 10.0;

    Type type_;
    Point location_;
    uint64_t modifierFlags_ = kRawEventFlag;
    double timestamp_ = 0.0;
    int windowNumber_ = 0;
    int clickCount_ = 0;
    int buttonNumber_ = 0;
    uint16_t keyCode_ = 0;
    std::string characters_;
    std::string charactersIgnoringModifiers_;
    bool isARepeat_ = false;
    double scrollX_ = 0.0;
    double scrollY_ = 0.0;
    bool precise_ = false;
    int16_t subtype_ = 0;
    int64_t data1_ = 0;
    int64_t data2_ = 0;
    std::shared_ptr<TrackingArea> trackingArea_;
};

} // namespace ui
