/*
 * Runs property animations from one list shared by the whole process. animate adds an entry, and a
 * display-link observer calls step, which passes the interpolated value to each entry's apply and
 * removes those that are done or have lost their target. Entries hold the transaction groups that
 * were open when they began, and leave the list through finish so that those groups learn of the
 * end. No lock guards the list, so calls must not overlap across threads.
 */
#include "platform/ui/PropertyAnimation.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/AnimationContext.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {
namespace {

struct Running {
    uint64_t id;
    // Serves as an identity to compare and is never dereferenced here.
    const void* target;
    std::string property;
    AnimationValue from;
    AnimationValue to;
    double start;
    double duration;
    TimingFunction timing;
    PropertyAnimation::Apply apply;
    std::vector<std::shared_ptr<Transaction::Group>> groups;
};

struct State {
    std::vector<Running> running;
    uint64_t observer = 0;
    uint64_t nextId = 1;
};

State& state() {
    static State s;
    return s;
}

// Callers move the entry out of the list first, so a group may start or stop animations in
// response without disturbing r.
void finish(Running& r) {
    for (auto& group : r.groups) {
        group->animationEnded();
    }
    r.groups.clear();
}

void step(double now);

// Registers on the first entry and unregisters after the last. Call it after changing the list; it
// does nothing when the two already agree.
void updateObserver() {
    State& s = state();
    if (s.running.empty() && s.observer) {
        DisplayLink::removeObserver(s.observer);
        s.observer = 0;
    } else if (!s.running.empty() && !s.observer) {
        s.observer = DisplayLink::addObserver(step);
    }
}

void step(double now) {
    State& s = state();
    // apply can change the list and invalidate iterators, so the pass works from a copy of the
    // ids. Animations started during the pass wait for the next frame, and stopped ones are
    // skipped.
    std::vector<uint64_t> ids;
    for (const Running& r : s.running) {
        ids.push_back(r.id);
    }
    for (uint64_t id : ids) {
        auto it = std::find_if(s.running.begin(), s.running.end(), [&](const Running& r) { return r.id == id; });
        if (it == s.running.end()) {
            continue;
        }
        // Started at 10 with duration 0.5, a frame at 10.2 gives 0.4. animate lets no entry in
        // with a duration of zero or less, so the division holds.
        double t = std::clamp((now - it->start) / it->duration, 0.0, 1.0);
        AnimationValue value = t >= 1.0 ? it->to : interpolateValues(it->from, it->to, it->timing.valueAt(t));
        // Calls a copy, because stopping this animation from inside apply destroys the entry and
        // its function.
        auto apply = it->apply;
        bool alive = apply(value);
        // apply may have started or stopped animations; look the entry up again.
        it = std::find_if(s.running.begin(), s.running.end(), [&](const Running& r) { return r.id == id; });
        if (it != s.running.end() && (!alive || t >= 1.0)) {
            Running done = std::move(*it);
            s.running.erase(it);
            finish(done);
        }
    }
    updateObserver();
}

} // namespace

void PropertyAnimation::animate(const void* target, std::string property, AnimationValue from, AnimationValue to,
                                Apply apply) {
    // Leaves at most one entry per target and property. It comes before the zero-duration exit, or
    // an older animation would overwrite the value on the next frame.
    stop(target, property);
    AnimationContext& context = AnimationContext::currentContext();
    double duration = context.duration();
    if (duration <= 0.0) {
        apply(to);
        return;
    }
    State& s = state();
    double now = fnd::Clock::current()->now();
    Running r{s.nextId++,
              target,
              std::move(property),
              std::move(from),
              std::move(to),
              now,
              duration,
              context.effectiveTimingFunction(),
              std::move(apply),
              Transaction::openGroups()};
    // Each start reported here is matched by one animationEnded in finish.
    for (auto& group : r.groups) {
        group->animationStarted();
    }
    s.running.push_back(std::move(r));
    updateObserver();
    // Asks for a frame at the moment t reaches 1, when the exact end value is applied.
    DisplayLink::requestFrameAt(now + duration);
}

bool PropertyAnimation::isAnimating(const void* target, std::string_view property) {
    const auto& running = state().running;
    return std::any_of(running.begin(), running.end(),
                       [&](const Running& r) { return r.target == target && r.property == property; });
}

void PropertyAnimation::stop(const void* target, std::string_view property) {
    auto& running = state().running;
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const Running& r) { return r.target == target && r.property == property; });
    if (it != running.end()) {
        Running stopped = std::move(*it);
        running.erase(it);
        finish(stopped);
        updateObserver();
    }
}

size_t PropertyAnimation::runningCount() {
    return state().running.size();
}

} // namespace ui
