/*
 * Lets a test thread press keys on a tap that lives on another thread. A press waits for attach,
 * posts the event to the tap's loop and blocks on a promise until the callback's decision comes
 * back. One mutex guards the stage, loop, callback and combinations, which both threads touch; it
 * is never held while the callback runs.
 */
#include "platform/ui/KeyEventTapSimulated.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace ui {
namespace {

// Long enough for a loaded machine; a test that waits this long has failed anyway.
constexpr auto kAnswerBound = std::chrono::seconds(30);

} // namespace

std::optional<KeyEventTap::Answer> KeyEventTapSimulated::press(const KeyEventTap::TapEvent& event) {
    fnd::RunLoop* loop;
    {
        std::unique_lock lock(mutex_);
        // Detach ends this wait too, and the check below then answers empty.
        attached_.wait_for(lock, kAnswerBound, [this] { return stage_ != Stage::Waiting; });
        if (stage_ != Stage::Attached) {
            return std::nullopt;
        }
        loop = loop_;
    }
    // Shared with the posted task, so the promise still exists if the task runs after the caller
    // gave up waiting.
    auto answer = std::make_shared<std::promise<KeyEventTap::Answer>>();
    std::future<KeyEventTap::Answer> answered = answer->get_future();
    loop->perform([this, event, answer] {
        Deliver deliver;
        bool taps;
        {
            // The callback is copied under the lock and called after it, so it may query this
            // object without a deadlock.
            std::lock_guard lock(mutex_);
            deliver = deliver_;
            // A display only reports the combinations it was asked to hold, and nothing while released.
            taps = event.type == KeyEventTap::TapEvent::kDisabledByTimeout ||
                   (enabled_ && std::find(combinations_.begin(), combinations_.end(),
                                          KeyEventTap::Combination{event.keyCode, event.flags}) != combinations_.end());
        }
        // A task that runs after detach finds no callback and answers Pass.
        answer->set_value(taps && deliver ? deliver(event) : KeyEventTap::Answer::Pass);
    });
    if (answered.wait_for(kAnswerBound) != std::future_status::ready) {
        return std::nullopt;
    }
    return answered.get();
}

bool KeyEventTapSimulated::isEnabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

std::vector<KeyEventTap::Combination> KeyEventTapSimulated::tappedCombinations() const {
    std::lock_guard lock(mutex_);
    return combinations_;
}

void KeyEventTapSimulated::attach(fnd::RunLoop& loop, Deliver deliver) {
    {
        std::lock_guard lock(mutex_);
        loop_ = &loop;
        deliver_ = std::move(deliver);
        stage_ = Stage::Attached;
    }
    // Notified after the lock is dropped, so a woken press can take the mutex at once.
    attached_.notify_all();
}

void KeyEventTapSimulated::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

void KeyEventTapSimulated::setCombinations(const std::vector<KeyEventTap::Combination>& combinations) {
    std::lock_guard lock(mutex_);
    combinations_ = combinations;
}

void KeyEventTapSimulated::detach() {
    {
        std::lock_guard lock(mutex_);
        loop_ = nullptr;
        deliver_ = nullptr;
        enabled_ = false;
        stage_ = Stage::Detached;
    }
    attached_.notify_all();
}

} // namespace ui
