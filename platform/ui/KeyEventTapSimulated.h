#pragma once

#include "platform/ui/KeyEventTapBackEnd.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ui {

// A key tap's back end for tests: the test presses keys, and they reach the tap's callback on the tap's own thread
// as the display's would, only when the tap is enabled and taps that combination.
class KeyEventTapSimulated : public KeyEventTapBackEnd {
public:
    // Runs the press through the tap and answers what became of it: Pass for a key the tap leaves alone. Empty once
    // the tap is gone, or when its thread did not answer within a generous bound. Waits for a tap just created to
    // start. Never call it from the tap's own thread.
    std::optional<KeyEventTap::Answer> press(const KeyEventTap::TapEvent& event);

    bool isEnabled() const;
    std::vector<KeyEventTap::Combination> tappedCombinations() const;

    void attach(fnd::RunLoop& loop, Deliver deliver) override;
    void setEnabled(bool enabled) override;
    void setCombinations(const std::vector<KeyEventTap::Combination>& combinations) override;
    void detach() override;

private:
    enum class Stage { Waiting, Attached, Detached };

    mutable std::mutex mutex_;
    std::condition_variable attached_;
    Stage stage_ = Stage::Waiting;
    fnd::RunLoop* loop_ = nullptr;
    Deliver deliver_;
    bool enabled_ = false;
    std::vector<KeyEventTap::Combination> combinations_;
};

} // namespace ui
