#pragma once

#include "platform/ui/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class KeyEventTapBackEnd;

// Sees chosen key combinations before the focused program does and lets its callback pass each one on or swallow
// it. It runs on a thread of its own with its own run loop and its own display connection, started by `create` and
// kept until the tap is destroyed; afterwards it is only enabled and disabled. The callback runs on that thread,
// with the keyboard held until it answers, so it must answer at once: no waiting, no work for the main thread.
class KeyEventTap {
public:
    // A key press as the tap reports it; type numbers and flags are the platform's.
    struct TapEvent {
        static constexpr int32_t kKeyDown = 10, kFlagsChanged = 12, kDisabledByTimeout = -2;
        int32_t type = kKeyDown;
        uint16_t keyCode = 0;
        // Command, Option, Control and Shift only (the 0x1E0000 bits).
        uint64_t flags = 0;
        bool isRepeat = false;
        // What the key types with Shift and Caps Lock taken into account and the other modifiers not.
        std::string characters;

        // The application's key event for the same press, as a recorder takes it.
        Event toEvent() const;
    };
    enum class Answer { Pass, Swallow };
    // A key and its modifiers (0x1E0000 bits); Caps Lock and Num Lock never matter.
    struct Combination {
        uint16_t keyCode = 0;
        uint64_t flags = 0;
        bool operator==(const Combination&) const = default;
    };
    using Callback = std::function<Answer(const TapEvent&)>;

    // A tap on the display, or nullptr when `InputTrust` says no or the display does not open; then no thread is
    // started. It starts disabled and tapping nothing.
    static std::unique_ptr<KeyEventTap> create(Callback callback);
    // The same over another back end, for tests (`KeyEventTapSimulated`).
    static std::unique_ptr<KeyEventTap> create(Callback callback, std::shared_ptr<KeyEventTapBackEnd> backEnd);
    // Ends the thread after the callback in progress, if any, has answered.
    ~KeyEventTap();
    KeyEventTap(const KeyEventTap&) = delete;
    KeyEventTap& operator=(const KeyEventTap&) = delete;

    // A disabled tap holds nothing: every key reaches its program untouched.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setTappedCombinations(std::vector<Combination> combinations);

    struct Shared;

private:
    static std::unique_ptr<KeyEventTap> start(Callback callback, std::shared_ptr<KeyEventTapBackEnd> backEnd);
    explicit KeyEventTap(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

} // namespace ui
