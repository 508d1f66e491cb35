/*
 * Runs a key tap on its own thread: `create` checks trust and obtains a back end, and `start`
 * launches the thread, attaches the back end to that thread's run loop and waits until this is
 * done. Key events then go from the back end through Shared::deliver to the callback, whose answer
 * travels back the same way. Calls from other threads change an atomic flag or hand work to the
 * tap's loop, so the back end is attached, changed and detached through that loop's thread.
 */
#include "platform/ui/KeyEventTap.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DesktopModifiers.h"
#include "platform/ui/InputTrust.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/KeyEventTapBackEnd.h"
#include "platform/ui/KeyEventTapX11.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <thread>

namespace ui {
namespace {

constexpr const char* kLogComponent = "KeyEventTap";

// The extra flags the window server's own key events carry for the same keys.
uint64_t keyClassFlags(uint16_t keyCode) {
    // An arrow gets both flags, F1 only the function flag, and keypad Enter only the numeric-pad
    // flag.
    uint64_t flags = 0;
    if (KeyCodes::isKeypad(keyCode)) {
        flags |= Event::kNumericPadFlag;
    }
    // These keys also have special characters, but control characters rather than function-key
    // ones, so they must be kept from the function flag.
    const bool typesText = keyCode == KeyCodes::kReturn || keyCode == KeyCodes::kTab || keyCode == KeyCodes::kDelete ||
                           keyCode == KeyCodes::kEscape || keyCode == KeyCodes::kKeypadEnter;
    if (!typesText && !KeyCodes::specialCharacters(keyCode).empty()) {
        flags |= Event::kFunctionFlag;
        // The four arrow codes are consecutive, 123 to 126.
        if (keyCode >= KeyCodes::kLeftArrow && keyCode <= KeyCodes::kUpArrow) {
            flags |= Event::kNumericPadFlag;
        }
    }
    return flags;
}

} // namespace

// State used by both the owner and the tap thread. The callback and back end are set before the
// thread starts and not replaced afterwards; `enabled` changes while it runs and is therefore
// atomic.
struct KeyEventTap::Shared {
    Callback callback;
    std::shared_ptr<KeyEventTapBackEnd> backEnd;
    // The tap thread's own current loop, so that what runs there (the callback too) finds it as its run loop.
    fnd::RunLoop* loop = nullptr;
    std::atomic<bool> enabled{false};
    std::thread thread;

    Answer deliver(const TapEvent& event) {
        // The flag drops before the back end hears of it, so a key arriving in between is passed
        // on here. A timeout notice gets through even when disabled.
        if (event.type != TapEvent::kDisabledByTimeout && !enabled.load(std::memory_order_acquire)) {
            return Answer::Pass;
        }
        // An exception that left the thread's function would end the process, so a failed callback
        // counts as Pass.
        try {
            return callback(event);
        } catch (const std::exception& e) {
            fnd::Log::error(kLogComponent, std::string("the tap's callback failed; the key goes on: ") + e.what());
        } catch (...) {
            fnd::Log::error(kLogComponent, "the tap's callback failed; the key goes on");
        }
        return Answer::Pass;
    }
};

Event KeyEventTap::TapEvent::toEvent() const {
    const Event::Type eventType = type == kFlagsChanged ? Event::Type::FlagsChanged : Event::Type::KeyDown;
    // The tap's flags hold only the four modifiers, so the flags that depend on the key are added
    // here.
    return Event::keyEvent(eventType, keyCode, characters, characters, 0,
                           Event::kRawEventFlag | flags | keyClassFlags(keyCode), isRepeat);
}

std::unique_ptr<KeyEventTap> KeyEventTap::create(Callback callback) {
    if (!callback || !InputTrust::isTrusted(false)) {
        return nullptr;
    }
    std::shared_ptr<KeyEventTapX11> display = KeyEventTapX11::open();
    if (!display) {
        return nullptr;
    }
    return start(std::move(callback), std::move(display));
}

std::unique_ptr<KeyEventTap> KeyEventTap::create(Callback callback, std::shared_ptr<KeyEventTapBackEnd> backEnd) {
    // Trust is checked for a supplied back end too, so a test without a trusted display has to
    // script the answer first.
    if (!callback || !backEnd || !InputTrust::isTrusted(false)) {
        return nullptr;
    }
    return start(std::move(callback), std::move(backEnd));
}

std::unique_ptr<KeyEventTap> KeyEventTap::start(Callback callback, std::shared_ptr<KeyEventTapBackEnd> backEnd) {
    auto shared = std::make_shared<Shared>();
    shared->callback = std::move(callback);
    shared->backEnd = std::move(backEnd);
    std::promise<fnd::RunLoop*> started;
    std::future<fnd::RunLoop*> loop = started.get_future();
    // The thread reaches the state through a plain pointer: the destructor joins it before the state can go.
    shared->thread = std::thread([state = shared.get(), &started] {
        fnd::RunLoop& own = fnd::RunLoop::current();
        // Attached before the promise is fulfilled, so the back end is in place by the time
        // `start` returns.
        state->backEnd->attach(own, [state](const TapEvent& event) { return state->deliver(event); });
        started.set_value(&own);
        own.run();
        state->backEnd->detach();
    });
    // Blocks until the thread has reported its loop, which also keeps the promise, captured by
    // reference, alive until then.
    shared->loop = loop.get();
    return std::unique_ptr<KeyEventTap>(new KeyEventTap(std::move(shared)));
}

KeyEventTap::KeyEventTap(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

KeyEventTap::~KeyEventTap() {
    // The flag goes first, so keys that still arrive are passed on while the loop winds down. The
    // join must come before `shared_` is released, because the thread and its queued work hold
    // plain pointers into it.
    shared_->enabled.store(false, std::memory_order_release);
    shared_->loop->stop();
    if (shared_->thread.joinable()) {
        shared_->thread.join();
    }
}

void KeyEventTap::setEnabled(bool enabled) {
    // Takes effect at once for `deliver` and `isEnabled`; the back end follows when the loop runs
    // the task.
    shared_->enabled.store(enabled, std::memory_order_release);
    shared_->loop->perform([state = shared_.get(), enabled] { state->backEnd->setEnabled(enabled); });
}

bool KeyEventTap::isEnabled() const {
    return shared_->enabled.load(std::memory_order_acquire);
}

void KeyEventTap::setTappedCombinations(std::vector<Combination> combinations) {
    std::vector<Combination> tapped;
    for (Combination combination : combinations) {
        // Masked before comparing, so two entries that differ only in ignored bits, such as Caps
        // Lock, become one.
        combination.flags &= DesktopModifiers::kMask;
        if (std::find(tapped.begin(), tapped.end(), combination) == tapped.end()) {
            tapped.push_back(combination);
        }
    }
    shared_->loop->perform(
        [state = shared_.get(), combinations = std::move(tapped)] { state->backEnd->setCombinations(combinations); });
}

} // namespace ui
