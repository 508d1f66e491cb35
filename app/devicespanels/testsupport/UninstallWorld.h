/*
 * Supports uninstall tests with two parts: one answers modal windows from steps queued on the main
 * run loop, the other lays out a small product in a temporary home and hands out services whose
 * effects land in counters and lists. Answers must be queued before the code that opens a modal
 * window, because that code waits until the window ends. Engines made through controllerServices()
 * use engineServices(), so controller and engine work on the same prefix, owner list and runner.
 * The service callbacks hold a pointer to the fixture and must not be called after it is gone.
 */
#pragma once

#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/testsupport/AlertSession.h"
#include "app/core/OVCoreEnvironment.h"
#include "app/devices/OVOwnerAppsHandler.h"
#include "app/devicespanels/OVCustomUninstallEngine.h"
#include "app/devicespanels/OVUninstallController.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/PrivilegedHelper.h"
#include "platform/system/testsupport/FakePrivilegedRunner.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace devicespanelstest {

// Answers the modal windows one after another as each comes up (the program's alert windows and the platform's
// plain alerts alike), recording what each showed. Steps left over when it goes are dropped, never carried into
// another test's windows.
class ModalAnswers {
public:
    // Each number picks the button for one window in turn: {0, 1} takes the first button of the
    // first window and the second button of the next. The first step is queued here, so create the
    // object before opening a window.
    explicit ModalAnswers(std::vector<size_t> buttons) : state_(std::make_shared<State>()) {
        state_->buttons = std::move(buttons);
        schedule(state_);
    }

    const std::vector<alerts::test::SeenAlert>& seen() const { return state_->seen; }
    size_t answered() const { return state_->next; }

private:
    // Owned by the ModalAnswers and held only weakly by queued steps, so a step that runs after
    // its owner is gone finds nothing and returns.
    struct State {
        std::vector<size_t> buttons;
        // Index of the next answer, which is also the number of answers already given.
        size_t next = 0;
        std::vector<alerts::test::SeenAlert> seen;
    };

    // Walks depth first, each view before its subviews, so texts come out in tree order; the plain
    // alert branch relies on this to tell title from message.
    static void collectTexts(const ui::View& view, std::vector<std::string>& texts) {
        if (const auto* field = dynamic_cast<const ui::TextField*>(&view)) {
            texts.push_back(field->stringValue());
        }
        for (const auto& subview : view.subviews()) {
            collectTexts(*subview, texts);
        }
    }

    // Queues a single step for the modal run loop mode, so it waits until a modal window runs.
    // Each answered window queues the step for the next one; with two answers, a third step would
    // find next at 2 and stop the chain.
    static void schedule(const std::weak_ptr<State>& weak) {
        fnd::RunLoop::main().perform(
            [weak] {
                auto state = weak.lock();
                if (!state || state->next >= state->buttons.size()) {
                    return;
                }
                ui::Window* window = ui::Application::shared().modalWindow();
                // A failed assertion returns from the callback, so no further step is queued.
                ASSERT_NE(window, nullptr) << "no modal window runs";
                // Advanced before the button acts, so answered() already counts this window while
                // the click's handlers run.
                const size_t button = state->buttons[state->next++];
                if (auto* alert = dynamic_cast<OVCustomAlertWindowController*>(window->delegate())) {
                    alerts::test::SeenAlert seen;
                    seen.title = alert->alertTitle();
                    seen.message = alert->alertDescription();
                    for (const auto& shown : alert->buttonsArray) {
                        // Hidden buttons are left out of the record, yet the answer indexes the
                        // whole array. If the first of three is hidden, answer 1 presses the
                        // button recorded at position 0.
                        if (!shown->isHidden()) {
                            seen.buttons.push_back(shown->title());
                        }
                    }
                    state->seen.push_back(seen);
                    ASSERT_LT(button, alert->buttonsArray.size());
                    alert->buttonsArray[button]->performClick(nullptr);
                } else {
                    // A plain alert: its texts in order (title, then message), and the button by its code.
                    std::vector<std::string> texts;
                    collectTexts(*window->contentView(), texts);
                    alerts::test::SeenAlert seen;
                    seen.title = texts.empty() ? "" : texts[0];
                    seen.message = texts.size() < 2 ? "" : texts[1];
                    state->seen.push_back(seen);
                    // Ends the modal run directly with the button's code instead of clicking:
                    // answer 1 gives kFirstButtonReturn + 1.
                    ui::Application::shared().stopModalWithCode(ui::Alert::kFirstButtonReturn +
                                                                static_cast<int>(button));
                }
                schedule(weak);
            },
            {fnd::kModalPanelRunLoopMode});
    }

    std::shared_ptr<State> state_;
};

// The uninstall's world: the alerts' session (temporary home, headless application, manual clock) with an installed
// product under a temporary prefix that the tests' build of the privileged helper may remove (FakePrivilegedRunner),
// owner programs a test sets, and everything the controller would do to the program recorded instead.
class UninstallWorld : public alerts::test::AlertSession {
protected:
    void SetUp() override { install(); }

    // A freshly installed product and empty records (tests of several cases call it once per case).
    void install() {
        // With a home of /tmp/x, the prefix becomes /tmp/x/privileged/prefix and the program
        // /tmp/x/privileged/prefix/bin/orvo3d.
        root_ = home_.path() + "/privileged";
        prefix_ = root_ + "/prefix";
        // Clears what an earlier install() in the same test left, so that each case starts from
        // the same files.
        fnd::FileSystem::remove(root_);
        for (const char* folder : {"/bin", "/lib/orvo3d", "/share/orvo3d", "/share/applications"}) {
            ASSERT_TRUE(fnd::FileSystem::createDirectories(prefix_ + folder).ok());
        }
        ASSERT_TRUE(fnd::FileSystem::createDirectories(root_ + "/dpkg").ok());
        ASSERT_TRUE(writeFile(program(), "#!/bin/sh\n", 0755));
        ASSERT_TRUE(writeFile(helperProgram(), "#!/bin/sh\n", 0755));
        ASSERT_TRUE(writeFile(bundle() + "/Info.plist", "<plist/>\n"));
        runner_ = std::make_shared<sys::test::FakePrivilegedRunner>(root_);
        owners_.clear();
        ownersQuit_ = true;
        quitRequests_ = begins_ = ends_ = terminations_ = 0;
        launchAtLogin_.clear();
        opened_.clear();
        events_.clear();
        OVCoreEnvironment::setTrackEvent([this](int64_t event, const fnd::Dictionary& properties) {
            events_.push_back({event, properties});
        });
    }

    // Writes a file, making its folders first.
    static bool writeFile(const std::string& path, std::string_view text, mode_t mode = 0644) {
        return fnd::FileSystem::createDirectories(path.substr(0, path.find_last_of('/'))).ok() &&
               fnd::FileSystem::writeAtomically(path, text, mode).ok();
    }

    // This path and the two below derive from prefix_, so they are meaningful only once install()
    // has run.
    std::string program() const { return prefix_ + "/bin/orvo3d"; }
    std::string bundle() const { return prefix_ + "/share/orvo3d"; }
    std::string helperProgram() const { return prefix_ + "/lib/orvo3d/orvo3d-privileged"; }

    OVUninstallEngine::Services engineServices() {
        OVUninstallEngine::Services services;
        // Answers that no version is installed, whatever it is asked about.
        services.installedVersion = [](const std::string&) { return std::optional<std::string>(); };
        // Reads owners_ at the time of the call, so a test can change the running programs after
        // the services are made.
        services.runningOwnerApps = [this] { return owners_; };
        services.combinedOwnerAppName = OVOwnerAppsHandler::generateCombinedOwnerAppNameWithRunningOwnerApps;
        services.quitOwnerApps = [this](const std::vector<sys::RunningApplication>& apps) {
            // Counts programs, not calls: one request naming two programs adds 2.
            quitRequests_ += static_cast<int>(apps.size());
            // With ownersQuit_ false the programs stay in the list, as if they ignored the
            // request; otherwise the whole list empties, whichever programs were named.
            if (ownersQuit_) {
                owners_.clear();
            }
        };
        // Wraps the runner of the latest install(), so services made before a further install()
        // keep the old runner.
        services.helper = std::make_shared<sys::PrivilegedHelper>(runner_);
        services.helperProgram = helperProgram();
        return services;
    }

    OVUninstallController::Services controllerServices() {
        OVUninstallController::Services services;
        services.configuredPrefix = prefix_;
        services.executablePath = program();
        services.productFiles = {program(), bundle()};
        // Builds a new engine with a new helper on each call, while the runner behind them stays
        // the one the test can inspect.
        services.makeEngine = [this] { return std::make_shared<OVCustomUninstallEngine>(engineServices()); };
        services.beginAudio = [this] { ++begins_; };
        services.endAudio = [this] { ++ends_; };
        services.setLaunchAtLogin = [this](bool state) { launchAtLogin_.push_back(state); };
        services.terminate = [this] { ++terminations_; };
        services.openURL = [this](const std::string& url) {
            opened_.push_back(url);
            return fnd::Status();
        };
        return services;
    }

    // Moves the manual clock and runs what fell due.
    void advance(double seconds) {
        clock_->advance(seconds);
        // Moving the clock may queue work that queues more, hence several passes.
        for (int i = 0; i < 5; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }

    static sys::RunningApplication runningApplication(const std::string& identifier, pid_t pid) {
        sys::RunningApplication application;
        application.processIdentifier = pid;
        application.bundleIdentifier = identifier;
        return application;
    }

    struct Event {
        int64_t event;
        fnd::Dictionary properties;
    };

    std::string root_;
    std::string prefix_;
    std::shared_ptr<sys::test::FakePrivilegedRunner> runner_;
    std::vector<sys::RunningApplication> owners_;
    bool ownersQuit_ = true;
    int quitRequests_ = 0;
    int begins_ = 0;
    int ends_ = 0;
    int terminations_ = 0;
    // Keeps each requested value in order, so a test can tell one switch-off from on followed by
    // off.
    std::vector<bool> launchAtLogin_;
    std::vector<std::string> opened_;
    std::vector<Event> events_;
};

} // namespace devicespanelstest
