// Cost of a notice from creation to its first frame: the effect-interrupt notice and the surround-type effect
// notice, each built, laid out for its texts, placed by the queued slide-in and drawn once into its backing store on
// the headless window server. User defaults the notices write go to a scratch home.

#include "app/alerts/OVEffectInterruptNotificationController.h"
#include "app/alerts/OVUnsupportedFXNotificationController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/testsupport/TemporaryHome.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct HeadlessApplication {
    HeadlessApplication() {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    }
    ~HeadlessApplication() { ui::Application::setShared(nullptr); }
    fnd::test::TemporaryHome home{"orvo-notices-bench"};
    fnd::ScopedManualClock clock;
};

template <typename Notice> void firstFrame(Notice& notice) {
    notice.showNotice();
    fnd::RunLoop::main().runOnce();
    notice.window()->display();
    benchmark::DoNotOptimize(notice.window()->backingStore());
}

void BM_EffectInterruptNoticeToFirstFrame(benchmark::State& state) {
    HeadlessApplication application;
    for (auto _ : state) {
        auto notice = std::make_shared<OVEffectInterruptNotificationController>();
        firstFrame(*notice);
        notice->window()->orderOut();
    }
}
BENCHMARK(BM_EffectInterruptNoticeToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SurroundTypeNoticeToFirstFrame(benchmark::State& state) {
    HeadlessApplication application;
    for (auto _ : state) {
        auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
        notice->setInfoMessage(std::string("Surround Type FX Selected"));
        notice->setShowSuppressionButton(true);
        firstFrame(*notice);
        notice->window()->orderOut();
    }
}
BENCHMARK(BM_SurroundTypeNoticeToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
