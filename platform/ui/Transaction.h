#pragma once

#include "platform/ui/TimingFunction.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ui {

// Batches layer changes: within begin()…commit() the implicit animations of changed layer properties take the
// transaction's duration and timing, or none when actions are disabled, and the completion block runs once every
// animation started inside has ended. Changes outside an explicit transaction belong to an implicit one that ends
// with the current turn of the run loop. Transactions nest; main thread only.
class Transaction {
public:
    static constexpr double kDefaultAnimationDuration = 0.25;

    // Counts the animations started under a transaction or animation group and runs a completion once it is closed
    // and they have all ended (finished or removed). The completion runs from the run loop, never inside the call
    // that ended the last animation.
    class Group {
    public:
        void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }
        void animationStarted() { ++pending_; }
        void animationEnded();
        void close();

    private:
        void fireIfDone();
        int pending_ = 0;
        bool closed_ = false;
        bool fired_ = false;
        std::function<void()> completion_;
    };

    static void begin();
    static void commit();
    // Nothing is deferred, so there is nothing to flush; kept for callers that ask.
    static void flush() {}

    static double animationDuration();
    static void setAnimationDuration(double duration);
    // None means each animation's own default (the standard ease).
    static std::optional<TimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::optional<TimingFunction> timing);
    static bool disableActions();
    static void setDisableActions(bool disable);
    static void setCompletionBlock(std::function<void()> completion);
    // Animation contexts (AnimationContext) let view-backing layers animate implicitly.
    static bool allowsImplicitAnimation();
    static void setAllowsImplicitAnimation(bool allows);

    // The groups of every open transaction, innermost last: an animation starting now belongs to all of them.
    static std::vector<std::shared_ptr<Group>> openGroups();
    static int depth();
};

} // namespace ui
