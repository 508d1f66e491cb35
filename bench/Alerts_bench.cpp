// Cost of a catalogue alert from creation to its first frame: the custom alert window built as the catalogue
// builds it (title, message, two buttons, the do-not-show-again box), laid out for its texts and drawn once into
// its backing store on the headless window server; and the larger variant with its illustration.

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"

#include "platform/foundation/ManualClock.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct HeadlessApplication {
    HeadlessApplication() {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    }
    ~HeadlessApplication() { ui::Application::setShared(nullptr); }
    fnd::ScopedManualClock clock;
};

void BM_CustomAlertToFirstFrame(benchmark::State& state) {
    HeadlessApplication application;
    for (auto _ : state) {
        auto alert = std::make_shared<OVCustomAlertWindowController>();
        alert->setAlertTitle("Delete Playlist?");
        alert->setAlertDescription("Do you want to delete this playlist?");
        alert->setAlertButtonTitles({"OK", "Cancel"});
        alert->showSuppressButtonWithTitle("Do not show this again.", 0);
        alert->window()->display();
        benchmark::DoNotOptimize(alert->window()->backingStore());
    }
}
BENCHMARK(BM_CustomAlertToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_ExperienceMoreAlertToFirstFrame(benchmark::State& state) {
    HeadlessApplication application;
    for (auto _ : state) {
        auto alert = std::make_shared<OVExperienceMoreAlertWindowController>();
        alert->setAlertImage("SystemWide");
        alert->setAlertTitle("System-wide Audio Enhancement");
        alert->setAlertDescription("Orvo needs an audio component to be installed\nto enable 3D sound system wide.");
        alert->setAlertButtonTitles({"Cancel", "OK"});
        alert->window()->display();
        benchmark::DoNotOptimize(alert->window()->backingStore());
    }
}
BENCHMARK(BM_ExperienceMoreAlertToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
