#pragma once

// Every look of the device windows that the gallery draws and the snapshot test
// compares: the install flow's screens (install, upgrade, restart on both sides
// of the version gate, caution, success), the component windows, the help
// pop-over, the capture question and the permission window it leads to, and the
// headphone pop-over's tabs and carousel. Each look is shown in a fresh world
// of its own, as the program shows it, and drawn alone in its window. Headers
// only, for the gallery and the tests.

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/controls/OVCollectionViewController.h"
#include "app/devicespanels/OVAudioComponentUpgradeVC.h"
#include "app/devicespanels/OVHeadphoneProfileController.h"
#include "app/devicespanels/OVHeadphoneSettingsController.h"
#include "app/devicespanels/OVHelperViewController.h"
#include "app/devicespanels/OVInstallSuccessController.h"
#include "app/devicespanels/OVInstallWindowController.h"
#include "app/devicespanels/OVInstallationScreenService.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/devicespanels/OVRestartViewControllerDelegate.h"
#include "app/devicespanels/OVStereoComponentInstallController.h"
#include "app/devicespanels/testsupport/DevicesPanelsWorld.h"
#include "app/devicespanels/testsupport/HeadphonePopOverWorld.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devicespanelstest {

// One look on screen, with the world it lives in; dropping it takes the world
// down.
class ShownLook {
public:
  virtual ~ShownLook() = default;
  // The look's window, laid out and drawn afresh.
  virtual ui::Window &render() = 0;
};

struct DevicesPanelsState {
  std::string name;
  // Makes a fresh world, shows the look in it and lets its animations end;
  // nullptr with the reason in *why when the look could not be shown. One look
  // at a time: a world takes over the process.
  std::function<std::unique_ptr<ShownLook>(std::string *why)> show;
};

namespace looks {

// A look of the install flow's world: a window, and what must live while it is
// drawn.
class InstallFlowLook : public ShownLook {
public:
  InstallFlowLook() : world(std::make_unique<DevicesPanelsWorld>()) {}
  ~InstallFlowLook() override {
    for (const auto &cleanup : cleanups) {
      cleanup();
    }
    for (const auto &kept : windows) {
      kept->setDelegate(nullptr);
      kept->orderOut();
    }
    windows.clear();
    keep.clear();
  }

  ui::Window &render() override {
    DevicesPanelsWorld::render(*window);
    return *window;
  }

  // Lets fades and delayed steps end.
  void settle() {
    world->drain();
    world->advance(1.0);
    world->drain();
  }

  // The controller in a titled window of its own, on screen, as a modal
  // presentation makes it.
  void showInOwnWindow(const std::shared_ptr<ui::ViewController> &controller) {
    auto view = controller->view();
    auto shown = std::make_shared<ui::Window>(ui::Rect({}, view->frame().size),
                                              ui::Window::kTitled |
                                                  ui::Window::kClosable);
    shown->setTitle(controller->title());
    shown->setContentViewController(controller);
    shown->center();
    shown->makeKeyAndOrderFront();
    windows.push_back(shown);
    keep.push_back(controller);
    window = shown.get();
  }

  std::unique_ptr<DevicesPanelsWorld> world;
  std::vector<std::shared_ptr<void>> keep;
  std::vector<std::shared_ptr<ui::Window>> windows;
  // What lets go of what keeps itself alive while shown (pop-overs, alerts
  // waiting for an answer).
  std::vector<std::function<void()>> cleanups;
  ui::Window *window = nullptr;
};

// A presenter that lets the restart screen be shown without the install screen
// behind it.
class NoPresenter : public OVRestartViewControllerDelegate {
public:
  void restartScreenDidCancel() override {}
  void restartScreenDidLoad() override {}
  void restartScreenDidContinue() override {}
};

inline std::string L(const std::string &key) {
  return fnd::Bundle::main()->localizedString(key);
}

// The installation-screen service's window for a launch with that driver in
// place (none: no driver).
inline std::unique_ptr<ShownLook>
launchScreen(std::optional<std::pair<std::string, int64_t>> driver,
             std::string *why) {
  auto look = std::make_unique<InstallFlowLook>();
  if (driver) {
    look->world->installDriver(driver->first, driver->second);
  }
  auto service = look->world->launchInstallationScreen();
  look->keep.push_back(service);
  look->settle();
  const auto &controller =
      service ? service->installWindowController() : nullptr;
  if (!controller || !controller->window()) {
    *why = "the installation-screen service showed no window";
    return nullptr;
  }
  look->window = controller->window().get();
  return look;
}

inline std::unique_ptr<ShownLook>
restartScreen(OVScreenType type, std::optional<int64_t> platformMajor,
              std::string *why) {
  auto look = std::make_unique<InstallFlowLook>();
  if (platformMajor) {
    look->world->setPlatformVersion(*platformMajor);
  }
  auto presenter = std::make_shared<NoPresenter>();
  auto screen = OVRestartViewController::instantiate(type);
  if (!screen) {
    *why = "the storyboard \"OVInstallScreen\" made no restart screen";
    return nullptr;
  }
  screen->setDelegate(presenter.get());
  look->keep.push_back(presenter);
  look->showInOwnWindow(screen);
  look->settle();
  return look;
}

// A scene of a registered storyboard in a window of its own.
template <typename Controller>
std::unique_ptr<ShownLook>
scene(const char *storyboard, const char *identifier, std::string *why,
      const std::function<void(Controller &)> &prepare = {}) {
  auto look = std::make_unique<InstallFlowLook>();
  auto board = ui::Storyboard::storyboardWithName(storyboard);
  auto controller =
      board ? std::dynamic_pointer_cast<Controller>(
                  board->instantiateControllerWithIdentifier(identifier))
            : nullptr;
  if (!controller) {
    *why = std::string("the storyboard \"") + storyboard +
           "\" made nothing of \"" + identifier + "\"";
    return nullptr;
  }
  if (prepare) {
    prepare(*controller);
  }
  look->showInOwnWindow(controller);
  look->settle();
  return look;
}

// The help pop-over beside a help button, as a settings panel shows it.
inline std::unique_ptr<ShownLook>
helpPopOver(const std::string &help, const std::optional<std::string> &note,
            std::string *why) {
  auto look = std::make_unique<InstallFlowLook>();
  auto host = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 120),
                                           ui::Window::kTitled);
  auto button = std::make_shared<ui::Button>(ui::Rect(20, 40, 24, 24));
  host->contentView()->addSubview(button);
  host->center();
  host->makeKeyAndOrderFront();
  look->windows.push_back(host);
  look->keep.push_back(button);
  auto helper = std::make_shared<OVHelperViewController>();
  auto popover = std::make_shared<ui::Popover>();
  popover->setContentViewController(helper);
  popover->setBehavior(ui::Popover::Behavior::Transient);
  popover->showRelativeToRect(button->bounds(), button.get(),
                              ui::RectEdge::MaxX);
  helper->setHelpText(help, note);
  look->cleanups.push_back([popover] { popover->close(); });
  look->settle();
  if (!popover->window()) {
    *why = "the pop-over showed no window";
    return nullptr;
  }
  look->window = popover->window();
  return look;
}

// A look of the headphone pop-over's world.
class PopOverLook : public ShownLook {
public:
  PopOverLook() : world(std::make_unique<HeadphonePopOverWorld>()) {}
  ~PopOverLook() override { panel.reset(); }

  ui::Window &render() override { return world->render(); }

  void settle() {
    world->drain();
    world->advance(1.0);
    world->drain();
  }

  std::unique_ptr<HeadphonePopOverWorld> world;
  std::shared_ptr<OVHeadphoneProfileController> panel;
};

// The pop-over on `output` with that tab stored; `shown` then acts on the
// panel.
inline std::unique_ptr<ShownLook>
popOver(int64_t tab,
        const std::function<hal::ObjectID(HeadphonePopOverWorld &)> &output,
        std::string *why,
        const std::function<void(PopOverLook &)> &shown = {}) {
  auto look = std::make_unique<PopOverLook>();
  HeadphonePopOverWorld &world = *look->world;
  fnd::UserDefaults::standardUserDefaults()->setInteger(
      OVHeadphoneProfileController::kOutputDeviceSettingTabTypeKey, tab);
  // A kind stored for the headset, so that one tile shows chosen where the
  // output offers a choice.
  world.storeHeadphoneType(1);
  world.switchOutput(output(world));
  look->panel = world.showPanel();
  if (!look->panel) {
    *why = "the storyboard \"OVHeadphoneProfile\" made no panel";
    return nullptr;
  }
  look->settle();
  world.render();
  if (shown) {
    shown(*look);
    look->settle();
  }
  return look;
}

} // namespace looks

inline const std::vector<DevicesPanelsState> &devicesPanelsStates() {
  using namespace looks;
  static const std::vector<DevicesPanelsState> states{
      {"install",
       [](std::string *why) { return launchScreen(std::nullopt, why); }},
      // Older than the oldest the program works with: the upgrade is mandatory,
      // "Install Later" hidden.
      {"upgrade-mandatory",
       [](std::string *why) {
         return launchScreen(std::pair<std::string, int64_t>{"1.1.0", 6}, why);
       }},
      // The upgrade with "Install Later" and the troubleshooting hint under it.
      {"upgrade-with-help",
       [](std::string *why) {
         return scene<OVAudioComponentUpgradeVC>(
             OVInstallWindowController::kStoryboardName,
             OVAudioComponentUpgradeVC::kSceneIdentifier, why,
             [](OVAudioComponentUpgradeVC &screen) {
               screen.setShouldShowBlogLink(true);
               screen.setIsUpgradeMandatory(false);
             });
       }},
      {"restart-continue",
       [](std::string *why) {
         return restartScreen(OVScreenType::eRestart,
                              OVRestartViewController::kContinueMajorVersion,
                              why);
       }},
      {"restart-before-continue",
       [](std::string *why) {
         return restartScreen(
             OVScreenType::eRestart,
             OVRestartViewController::kContinueMajorVersion - 1, why);
       }},
      {"caution",
       [](std::string *why) {
         return restartScreen(OVScreenType::eAlert, std::nullopt, why);
       }},
      {"success",
       [](std::string *why) {
         return scene<OVInstallSuccessController>(
             OVInstallWindowController::kStoryboardName,
             OVInstallSuccessController::kSceneIdentifier, why);
       }},
      {"stereo-component",
       [](std::string *why) {
         OVStereoComponentInstallController::registerStoryboard();
         return scene<OVStereoComponentInstallController>(
             OVStereoComponentInstallController::kStoryboardName,
             OVStereoComponentInstallController::kSceneIdentifier, why);
       }},
      {"multichannel-component",
       [](std::string *why) {
         OVStereoComponentInstallController::registerStoryboard();
         return scene<OVMultiChannelComponentInstallController>(
             OVStereoComponentInstallController::kStoryboardName,
             OVMultiChannelComponentInstallController::kSceneIdentifier, why);
       }},
      {"help-popover",
       [](std::string *why) {
         return helpPopOver(L("Prevent Sleep Alert"), std::nullopt, why);
       }},
      {"help-popover-with-note",
       [](std::string *why) {
         return helpPopOver(L("Prevent Sleep Alert"),
                            L("*Turn off this notification in Orvo Settings"),
                            why);
       }},
      {"capture-question",
       [](std::string *why) -> std::unique_ptr<ShownLook> {
         auto look = std::make_unique<InstallFlowLook>();
         auto question =
             OVAlerts::showCapturePermissionQuestion([](int64_t) {});
         if (!question || !question->window()) {
           *why = "the capture question showed no window";
           return nullptr;
         }
         // Answered at the end, so that it lets go of itself.
         look->cleanups.push_back(
             [question] { question->window()->performClose(); });
         look->settle();
         look->window = question->window().get();
         return look;
       }},
      {"permission-window",
       [](std::string *why) -> std::unique_ptr<ShownLook> {
         auto look = std::make_unique<InstallFlowLook>();
         auto window =
             std::make_shared<OVDevicePermissionDeniedAlert>(false, [] {});
         window->showUI();
         look->keep.push_back(window);
         look->settle();
         if (!window->window()) {
           *why = "the permission window showed nothing";
           return nullptr;
         }
         look->window = window->window().get();
         return look;
       }},
      {"permission-window-after-not-now",
       [](std::string *why) -> std::unique_ptr<ShownLook> {
         auto look = std::make_unique<InstallFlowLook>();
         auto window =
             std::make_shared<OVDevicePermissionDeniedAlert>(true, [] {});
         window->showUI();
         look->keep.push_back(window);
         look->settle();
         if (!window->window()) {
           *why = "the permission window showed nothing";
           return nullptr;
         }
         look->window = window->window().get();
         return look;
       }},
      {"popover-type-headset",
       [](std::string *why) {
         return popOver(
             OVHeadphoneProfileController::kTypeTab,
             [](HeadphonePopOverWorld &world) { return world.headset(); }, why);
       }},
      {"popover-balance",
       [](std::string *why) {
         return popOver(
             OVHeadphoneProfileController::kBalanceTab,
             [](HeadphonePopOverWorld &world) { return world.headset(); }, why);
       }},
      // The internal speaker: every tile dimmed but the first, which stands for
      // it.
      {"carousel-internal-speaker",
       [](std::string *why) {
         return popOver(
             OVHeadphoneProfileController::kTypeTab,
             [](HeadphonePopOverWorld &world) {
               return world.internalSpeakers();
             },
             why);
       }},
      // Another program's virtual device: every tile dimmed, none chosen.
      {"carousel-virtual-device",
       [](std::string *why) {
         return popOver(
             OVHeadphoneProfileController::kTypeTab,
             [](HeadphonePopOverWorld &world) { return world.loopback(); },
             why);
       }},
      // The next arrow pressed: the second page, both arrows shown.
      {"carousel-second-page",
       [](std::string *why) {
         return popOver(
             OVHeadphoneProfileController::kTypeTab,
             [](HeadphonePopOverWorld &world) { return world.headset(); }, why,
             [](PopOverLook &look) {
               if (const auto &carousel = look.panel->headPhoneSettingsVC()) {
                 look.world->click(*carousel->nextButton);
               }
             });
       }},
  };
  return states;
}

} // namespace devicespanelstest
