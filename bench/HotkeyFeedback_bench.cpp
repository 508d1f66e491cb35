// Cost of one hotkey feedback on a warm window: the window of an earlier show is still up, and the next action
// reconfigures its views (boost level, equalizer, 3D, the power switch in turn) and draws the next frame into its
// backing store on the headless window server. The first show, which loads the window, is measured apart.

#include "app/mainwindow/OVRouter.h"
#include "app/remote/OVActionFeedbackIndicator.h"
#include "app/remote/OVHotKeyFeedback.h"

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

namespace {

struct FeedbackWorld {
    FeedbackWorld() {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        router = OVRouter::install();
        OVHotKeyFeedback::Services services;
        services.systemVolume = [] { return OVHotKeyFeedback::SystemVolume{0.5, 0.0, 1.0, false}; };
        services.boostEffect = [] { return OVHotKeyFeedback::BoostEffect{2.0, false}; };
        services.localized = [](const std::string& key) { return key; };
        OVHotKeyFeedback::registerClass();
        OVHotKeyFeedback::setServices(services);
        indicator->setVolumeChangeSound([] {});
    }
    ~FeedbackWorld() {
        indicator->removeFeedback();
        OVHotKeyFeedback::setServices({});
        OVRouterBase::setShared(nullptr);
        ui::Application::setShared(nullptr);
    }
    void draw() {
        if (const auto& controller = router->actionFeedbackController()) {
            controller->feedbackWindow()->display();
            benchmark::DoNotOptimize(controller->feedbackWindow()->backingStore());
        }
    }

    fnd::test::TemporaryHome home{"orvo-feedback-bench"};
    fnd::ScopedManualClock clock;
    std::shared_ptr<OVRouter> router;
    std::shared_ptr<OVActionFeedbackIndicator> indicator = std::make_shared<OVActionFeedbackIndicator>();
};

void BM_FeedbackShowOnAWarmWindow(benchmark::State& state) {
    FeedbackWorld world;
    world.indicator->showFeedbackWithActionType(1, OVActionFeedbackIndicator::kDisplayModeForced);
    world.draw();
    static constexpr std::array<int64_t, 4> kTypes = {1, 4, 6, 7};
    size_t next = 0;
    for (auto _ : state) {
        world.indicator->showFeedbackWithActionType(kTypes[next++ % kTypes.size()],
                                                    OVActionFeedbackIndicator::kDisplayModeForced);
        world.draw();
    }
}
BENCHMARK(BM_FeedbackShowOnAWarmWindow)->Unit(benchmark::kMicrosecond);

void BM_FeedbackFirstShow(benchmark::State& state) {
    FeedbackWorld world;
    for (auto _ : state) {
        world.indicator->showFeedbackWithActionType(7, OVActionFeedbackIndicator::kDisplayModeForced);
        world.draw();
        state.PauseTiming();
        world.indicator->removeFeedback();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FeedbackFirstShow)->Unit(benchmark::kMicrosecond);

} // namespace
