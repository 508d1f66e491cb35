// Renders every notice, the sound-input permission window in both of its variants, and the microphone-indicator
// prompt over the dimmed main window, to PNG files for a person to look at. Usage: orvo_notices_gallery <folder>
//
// The program is built on its own; inside the alerts library this file compiles to nothing.
#ifdef ORVO_NOTICES_GALLERY

#include "app/alerts/OVDevicePermissionDeniedAlert.h"
#include "app/alerts/OVEffectInterruptNotificationController.h"
#include "app/alerts/OVMicrophoneIndicatorNotificationController.h"
#include "app/alerts/OVMicrophoneIndicatorSwitchService.h"
#include "app/alerts/OVNotifictaionWindowController.h"
#include "app/alerts/OVTapPlaythroughPermissionService.h"
#include "app/alerts/OVUnsupportedDriverNotificationController.h"
#include "app/alerts/OVUnsupportedFXNotificationController.h"
#include "app/alerts/OVUnsupportedMicmodeNotificationController.h"
#include "app/controls/testsupport/TextContrast.h"
#include "app/devices/OrvoDeviceManager.h"

#include "platform/audio/hal/Properties.h"
#include "platform/audio/hal/sim/SimulatedBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Paint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The notices store a few user defaults; they go to a folder of the gallery's own, never the user's.
void useScratchHome() {
    // mkdtemp() writes the chosen name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/orvo-notices-gallery-XXXXXX";
    if (const char* folder = mkdtemp(pattern)) {
        const std::string home = folder;
        setenv("HOME", home.c_str(), 1);
        // Setting HOME alone would not be enough: an XDG variable already present in the
        // environment takes precedence over the folder derived from HOME.
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    }
}

bool save(ui::WindowController& controller, const std::filesystem::path& path) {
    const auto& window = controller.window();
    // Full opacity is forced so that a window which starts transparent or is still fading in is
    // not saved faint.
    window->setAlphaValue(1.0);
    if (!ui::test::GalleryLook::write(*window, path.string())) {
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

// Only prepares the notice; the caller shows it afterwards, so it opens with its message and box
// already set. The entries in main() cover both cases, one without the suppression button and one
// with it.
std::shared_ptr<OVUnsupportedFXNotificationController> effectNotice(const char* key, bool box) {
    auto notice = std::make_shared<OVUnsupportedFXNotificationController>();
    notice->setInfoMessage(std::string(key));
    notice->setShowSuppressionButton(box);
    return notice;
}

// A stand-in for the main window: the prompt only needs a window with a content view to dim.
std::shared_ptr<ui::Window> makeMainWindow() {
    // The window does not sit at the screen's origin, which is why saveComposite() subtracts its
    // corner when it places the prompt.
    auto window = std::make_shared<ui::Window>(ui::Rect(80, 80, 900, 600), ui::Window::kTitled);
    window->setBackgroundColor(ui::Color::rgb(0.16, 0.17, 0.2));
    auto label = ui::TextField::labelWithString("Orvo 3D");
    label->setTextColor(ui::Color::whiteColor());
    label->setFrame({40, 520, 300, 40});
    window->contentView()->addSubview(label);
    window->makeKeyAndOrderFront();
    return window;
}

// The main window with the prompt drawn over it where the prompt sits on screen.
bool saveComposite(ui::Window& main, ui::Window& prompt, const std::filesystem::path& folder, const std::string& file) {
    // The canvas draws images, not windows, so each window goes through a temporary picture that
    // is read back.
    const std::filesystem::path mainPath = folder / "prompt-main-window.png";
    const std::filesystem::path promptPath = folder / "prompt-window.png";
    if (!main.writePNG(mainPath.string()) || !prompt.writePNG(promptPath.string())) {
        return false;
    }
    auto mainImage = ui::Image::fromFile(mainPath.string());
    auto promptImage = ui::Image::fromFile(promptPath.string());
    // Removed before the check below, so the temporary pictures are gone even when one of them
    // could not be read.
    std::filesystem::remove(mainPath);
    std::filesystem::remove(promptPath);
    if (!mainImage || !promptImage) {
        return false;
    }
    const ui::Rect m = main.frame();
    // For example, a main frame at 80, 80 of 900 by 600 has its top at 680. A prompt at 330, 280
    // of 400 by 200 has its top at 480, so it is drawn 330 - 80 = 250 from the left and 680 - 480
    // = 200 from the top.
    const ui::Rect p = prompt.frame();
    // The canvas has the main window's size, so a part of the prompt reaching beyond that window
    // is cut off.
    ui::CairoCanvas canvas(m.size);
    const ui::Paint paint;
    // Drawn first so that the prompt lands on top. The double dereference relies on the check
    // above: one step opens the load result, the other the image it holds.
    canvas.drawImage(**mainImage, {0, 0, m.width(), m.height()}, {0, 0, m.width(), m.height()}, paint);
    // Screen coordinates grow upwards, the canvas's downwards.
    canvas.drawImage(**promptImage, {p.minX() - m.minX(), m.maxY() - p.maxY(), p.width(), p.height()},
                     {0, 0, p.width(), p.height()}, paint);
    const std::filesystem::path path = folder / file;
    if (!canvas.writePNG(path.string())) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // Done before the application, the manager and the notices are built, so that none of them
    // reads its defaults from the user's folders first.
    useScratchHome();
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    // Installed before the manager is created, so the manager meets the simulated device described
    // here and not the machine's hardware.
    auto devices = hal::SimulatedBackend::install();
    hal::DeviceDescription dac;
    dac.name = "USB DAC";
    dac.uid = "usb-dac";
    dac.transportType = hal::kAudioDeviceTransportTypeUSB;
    // The id is used twice, as the manager's active device and as the value given to the
    // output-device notice, so both refer to the same device.
    const hal::ObjectID dacId = devices->addDevice(dac);
    auto manager = OrvoDeviceManager::create();
    manager->setActiveDeviceId(dacId);

    struct Entry {
        const char* file;
        // Returning the base type lets unrelated controller classes share one list. The function
        // builds and shows its window only when the loop calls it, and one entry reads the manager
        // by reference, so the loop has to finish before the manager is released.
        std::function<std::shared_ptr<ui::WindowController>()> show;
    };
    const std::vector<Entry> entries = {
        {"notice-effect-interrupt.png",
         [] {
             auto notice = std::make_shared<OVEffectInterruptNotificationController>();
             notice->showNotice();
             return notice;
         }},
        {"notice-output-device.png",
         [&] {
             auto notice = std::make_shared<OVNotifictaionWindowController>(manager);
             // The braces reject a narrowing conversion at compile time, so the id cannot be
             // silently cut short on its way into the value.
             notice->showNotice(fnd::Value(int64_t{dacId}));
             return notice;
         }},
        {"notice-unsupported-effect.png",
         [] {
             auto notice = effectNotice("Unsupported Effects Alert Message", false);
             notice->showNotice();
             return notice;
         }},
        {"notice-surround-type-effect.png",
         [] {
             auto notice = effectNotice("Surround Type FX Selected", true);
             notice->showNotice();
             return notice;
         }},
        {"notice-unsupported-driver.png",
         [] {
             auto notice = std::make_shared<OVUnsupportedDriverNotificationController>();
             notice->showNotice();
             return notice;
         }},
        {"notice-tap-silence.png",
         [] {
             auto notice = std::make_shared<OVTapPlaythroughPermissionService>();
             notice->showNotice();
             return notice;
         }},
        {"notice-microphone-indicator.png",
         [] {
             auto notice = std::make_shared<OVMicrophoneIndicatorNotificationController>();
             notice->showNotice();
             return notice;
         }},
        {"notice-unsupported-micmode.png",
         [] {
             auto notice = std::make_shared<OVUnsupportedMicmodeNotificationController>();
             notice->showNotice();
             return notice;
         }},
        {"permission-window.png",
         [] {
             auto alert = std::make_shared<OVDevicePermissionDeniedAlert>(false, nullptr);
             alert->showUI();
             return alert;
         }},
        {"permission-window-after-prompt.png",
         [] {
             // Differs from the entry above only in the first constructor argument, which selects
             // the second variant.
             auto alert = std::make_shared<OVDevicePermissionDeniedAlert>(true, nullptr);
             alert->showUI();
             return alert;
         }},
    };
    // Failures are counted and do not end the run, so the other pictures are still made.
    int failed = 0;
    std::string contrast;
    std::vector<std::shared_ptr<ui::WindowController>> kept;
    for (const Entry& entry : entries) {
        auto controller = entry.show();
        // Held beyond its turn in the loop, so no controller is destroyed while its window is
        // still showing; they are released together at the end.
        kept.push_back(controller);
        if (!save(*controller, folder / entry.file)) {
            ++failed;
        } else {
            contrast += controls::test::unreadableTextReport(*controller->window(), entry.file);
        }
    }
    // The microphone-indicator prompt over the main window it dims.
    auto mainWindow = makeMainWindow();
    // The service learns about its surroundings through these functions. Fixed answers make the
    // prompt appear the same way on any machine.
    OVMicrophoneIndicatorSwitchService::Environment environment;
    environment.systemwideState = [] { return OVDeviceAccessState::enabled; };
    environment.launchType = [] { return int64_t{1}; };
    // Captured by value, so the function shares ownership and the window cannot disappear while
    // the service may still ask for it.
    environment.mainWindow = [mainWindow] { return mainWindow; };
    auto prompt = std::make_shared<OVMicrophoneIndicatorSwitchService>(environment);
    prompt->showMicrophoneIndicatorPrompt();
    // The order matters: save() makes the prompt opaque, and saveComposite() then writes the same
    // window without setting its opacity. If either fails, it counts as one failure and the prompt
    // is left out of the contrast report.
    if (!save(*prompt, folder / "prompt-hide-microphone-indicator.png") ||
        !saveComposite(*mainWindow, *prompt->window(), folder, "prompt-over-main-window.png")) {
        ++failed;
    } else {
        contrast += controls::test::unreadableTextReport(*prompt->window(), "prompt-hide-microphone-indicator.png");
    }
    // Dismissed while the main window it dims is still held here, and only then released.
    prompt->dismissPrompt();
    prompt.reset();
    mainWindow.reset();

    // Texts a reader cannot make out, one a line.
    if (FILE* report = std::fopen((folder / "contrast.txt").c_str(), "w")) {
        std::fputs(contrast.c_str(), report);
        std::fclose(report);
    } else {
        ++failed;
    }
    // Teardown runs against the order of setup: the notices go first, since one was given the
    // manager, then the manager, then the backend beneath it, and last the application. Left to
    // the end of main(), the notices and the manager would outlive the backend.
    kept.clear();
    manager.reset();
    devices->uninstall();
    ui::Application::setShared(nullptr);
    return failed == 0 ? 0 : 1;
}

#endif
