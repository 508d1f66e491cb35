/*
 * Runs frame observers from one single-shot timer on the main run loop. Adding, removing or
 * requesting a frame calls schedule(), which picks the next moment; tick() calls the observers and
 * schedules again. All of it shares one unguarded state, so calls belong on the main thread.
 */
#include "platform/ui/DisplayLink.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace ui {
namespace {

struct State {
    std::map<uint64_t, DisplayLink::Observer> observers;
    std::set<double> requested;
    std::shared_ptr<fnd::Timer> timer;
    double timerDate = 0.0;
    uint64_t nextId = 1;
};

State& state() {
    static State s;
    return s;
}

void tick();

void schedule() {
    State& s = state();
    if (s.observers.empty()) {
        if (s.timer) {
            s.timer->invalidate();
            s.timer.reset();
        }
        s.requested.clear();
        return;
    }
    double now = fnd::Clock::current()->now();
    // The next grid point is strictly later than now: at 0.02, floor(1.28) + 1 gives 2/64 =
    // 0.03125, while a request for 0.025 would come first.
    double next = (std::floor(now / DisplayLink::kFrameInterval) + 1.0) * DisplayLink::kFrameInterval;
    auto early = s.requested.upper_bound(now);
    if (early != s.requested.end() && *early < next) {
        next = *early;
    }
    // A timer already set for that moment is kept, so repeated calls cost little.
    if (s.timer && s.timer->isValid() && s.timerDate == next) {
        return;
    }
    if (s.timer) {
        s.timer->invalidate();
    }
    s.timer = fnd::Timer::make(next - now, false, [](fnd::Timer&) { tick(); });
    s.timer->setFireDate(next);
    s.timerDate = next;
    fnd::RunLoop::main().addTimer(s.timer, fnd::kRunLoopCommonModes);
}

void tick() {
    State& s = state();
    s.timer.reset();
    double now = fnd::Clock::current()->now();
    // Requests up to and including now are served by this tick.
    s.requested.erase(s.requested.begin(), s.requested.upper_bound(now));
    // Observers may add or remove observers while they run.
    std::vector<uint64_t> ids;
    for (auto& [id, observer] : s.observers) {
        ids.push_back(id);
    }
    for (uint64_t id : ids) {
        auto it = s.observers.find(id);
        if (it != s.observers.end()) {
            // The copy keeps the function alive if the observer removes itself.
            auto observer = it->second;
            observer(now);
        }
    }
    schedule();
}

} // namespace

uint64_t DisplayLink::addObserver(Observer observer) {
    State& s = state();
    uint64_t id = s.nextId++;
    s.observers.emplace(id, std::move(observer));
    schedule();
    return id;
}

void DisplayLink::removeObserver(uint64_t id) {
    state().observers.erase(id);
    schedule();
}

// Needs an observer first: without one, schedule() clears the requests at once.
void DisplayLink::requestFrameAt(double time) {
    state().requested.insert(time);
    schedule();
}

bool DisplayLink::isRunning() {
    return !state().observers.empty();
}

} // namespace ui
