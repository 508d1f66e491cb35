/*
 * Keeps a stack of open transactions, each holding animation settings and a group that tracks when
 * its animations are done. Setters write to the innermost frame and open an implicit one if the
 * stack is empty, while getters fall back to defaults and leave the stack alone. Closing a frame,
 * by commit() or by the run loop for an implicit one, closes its group, which then schedules the
 * completion once no animation is pending. The stack is shared and has no lock, so calls must stay
 * on one thread.
 */
#include "platform/ui/Transaction.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace ui {
namespace {

struct Frame {
    double duration = Transaction::kDefaultAnimationDuration;
    std::optional<TimingFunction> timing;
    bool disableActions = false;
    bool allowsImplicitAnimation = false;
    bool implicit = false;
    // Shared because the group outlives its frame: animations still running after the commit
    // report their end to it.
    std::shared_ptr<Transaction::Group> group = std::make_shared<Transaction::Group>();
};

std::vector<Frame>& frames() {
    static std::vector<Frame> stack;
    return stack;
}

// The innermost frame, opening the implicit one (closed at the end of this run-loop turn) when none is open.
Frame& top() {
    auto& stack = frames();
    if (stack.empty()) {
        Frame implicit;
        implicit.implicit = true;
        // Held weakly, so the scheduled block does not by itself keep the group alive.
        std::weak_ptr<Transaction::Group> group = implicit.group;
        stack.push_back(std::move(implicit));
        fnd::RunLoop::main().performAfterDelay(0.0,
                                               [group] {
                                                   auto& s = frames();
                                                   // Looked up by group instead of popping the back,
                                                   // because an explicit transaction opened above the
                                                   // implicit frame may still be open.
                                                   auto it = std::find_if(s.begin(), s.end(), [&](const Frame& f) {
                                                       return f.implicit && f.group == group.lock();
                                                   });
                                                   if (it != s.end()) {
                                                       // Erasing destroys the frame, so the group is copied
                                                       // out first. It is closed once the frame is off the
                                                       // stack.
                                                       auto closing = it->group;
                                                       s.erase(it);
                                                       closing->close();
                                                   }
                                               },
                                               {fnd::kRunLoopCommonModes});
    }
    return stack.back();
}

} // namespace

void Transaction::Group::animationEnded() {
    // An end without a matching start leaves the count at zero instead of driving it negative.
    if (pending_ > 0) {
        --pending_;
    }
    fireIfDone();
}

void Transaction::Group::close() {
    closed_ = true;
    fireIfDone();
}

// Reached from both close() and animationEnded(), since either may come last. With two animations
// pending at close, the first end leaves one and returns, and the second schedules the completion.
// A group closed with nothing pending schedules it at once.
void Transaction::Group::fireIfDone() {
    if (!closed_ || pending_ > 0 || fired_) {
        return;
    }
    fired_ = true;
    if (completion_) {
        fnd::RunLoop::main().performAfterDelay(0.0, std::move(completion_), {fnd::kRunLoopCommonModes});
        // A moved-from std::function has an unspecified value, so it is emptied explicitly.
        completion_ = nullptr;
    }
}

void Transaction::begin() {
    Frame frame;
    // A nested transaction starts from the settings of the one around it.
    if (!frames().empty()) {
        const Frame& outer = frames().back();
        frame.duration = outer.duration;
        frame.timing = outer.timing;
        frame.disableActions = outer.disableActions;
        frame.allowsImplicitAnimation = outer.allowsImplicitAnimation;
    }
    // Only the settings were copied: the new frame has its own group and counts as explicit even
    // inside an implicit one.
    frames().push_back(std::move(frame));
}

void Transaction::commit() {
    auto& stack = frames();
    // An implicit frame belongs to the run-loop block, so an unmatched commit() leaves it open.
    if (stack.empty() || stack.back().implicit) {
        return;
    }
    auto group = stack.back().group;
    stack.pop_back();
    group->close();
}

double Transaction::animationDuration() {
    // Reads without top(), so that a mere query does not open an implicit transaction.
    return frames().empty() ? kDefaultAnimationDuration : frames().back().duration;
}

void Transaction::setAnimationDuration(double duration) {
    top().duration = duration;
}

std::optional<TimingFunction> Transaction::animationTimingFunction() {
    return frames().empty() ? std::nullopt : frames().back().timing;
}

void Transaction::setAnimationTimingFunction(std::optional<TimingFunction> timing) {
    top().timing = timing;
}

bool Transaction::disableActions() {
    return !frames().empty() && frames().back().disableActions;
}

void Transaction::setDisableActions(bool disable) {
    top().disableActions = disable;
}

void Transaction::setCompletionBlock(std::function<void()> completion) {
    top().group->setCompletion(std::move(completion));
}

bool Transaction::allowsImplicitAnimation() {
    return !frames().empty() && frames().back().allowsImplicitAnimation;
}

void Transaction::setAllowsImplicitAnimation(bool allows) {
    top().allowsImplicitAnimation = allows;
}

std::vector<std::shared_ptr<Transaction::Group>> Transaction::openGroups() {
    std::vector<std::shared_ptr<Group>> groups;
    for (const Frame& f : frames()) {
        groups.push_back(f.group);
    }
    return groups;
}

int Transaction::depth() {
    return static_cast<int>(frames().size());
}

} // namespace ui
