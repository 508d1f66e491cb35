// Renders every alert window and variant of the catalogue to PNG files for a person to look at:
//   orvo_alerts_gallery <folder>
// The windows are built as the catalogue builds them and drawn without being run. Nothing is written outside the
// folder: the settings the windows read live under it.

#include "app/alerts/OVAlertWindowController.h"
#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"
#include "app/alerts/OVExperienceMoreAlertWindowController.h"
#include "app/alerts/OVOrvoUpgradeWindowController.h"
#include "app/alerts/OVRateAlert.h"
#include "app/controls/testsupport/TextContrast.h"
#include "app/devices/OrvoDeviceManager.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Texts looked up here come from the main bundle's localized strings. Plain literals passed to the
// setters below skip this lookup.
std::string L(const char* key) {
    return fnd::Bundle::main()->localizedString(key);
}

// Texts a reader cannot make out, over every window saved; the gallery test expects none.
std::string& contrastReport() {
    // Built on the first call and alive until the program ends, so each save() appends to the same
    // string and main() reads the total once, after the last window.
    static std::string report;
    return report;
}

// Returns false when the picture could not be written. The window then adds nothing to the
// contrast report either, so the report covers just the windows that have a picture.
bool save(ui::WindowController& controller, const std::string& folder, const std::string& name) {
    const auto& window = controller.window();
    window->display();
    if (!ui::test::GalleryLook::write(*window, folder + "/" + name + ".png")) {
        return false;
    }
    contrastReport() += controls::test::unreadableTextReport(*window, name + ".png");
    return true;
}

// Fills in a custom alert without showing it. Where main() passes the result straight to save(),
// the temporary pointer lives until that whole statement ends, so the reference save() works on
// stays valid.
std::shared_ptr<OVCustomAlertWindowController> custom(const std::string& title, const std::string& message,
                                                      const std::vector<std::string>& buttons) {
    auto window = std::make_shared<OVCustomAlertWindowController>();
    window->setAlertTitle(title);
    window->setAlertDescription(message);
    window->setAlertButtonTitles(buttons);
    return window;
}

} // namespace

int main(int argc, char** argv) {
    // The program name counts as one argument, so 2 means exactly one folder. Wrong usage exits
    // with 2, a folder or file that cannot be made with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // Making the inner folder makes its parent too: for "out" this leaves both out/config and the
    // folder out that the pictures go to.
    if (!fnd::FileSystem::createDirectories(folder + "/config")) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    // Has to come before the application, the manager and the windows exist, or settings could be
    // read from the user's own folder first. The final 1 replaces a value already in the
    // environment.
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    auto manager = OrvoDeviceManager::create();
    // Nothing in this program creates that path, so the manager is not pointed at a driver bundle
    // installed on the machine.
    manager->setDriverBundlePath(folder + "/no-driver");

    bool ok = true;
    // The &= operator does not short-circuit: save() still runs after an earlier failure, so one
    // bad picture makes the exit status 1 but the remaining windows are drawn all the same.
    ok &= save(*custom("Update in progress",
                       "Orvo 3D is being updated. Quitting the app will stop the update. Are you sure you want to "
                       "quit?",
                       {"Complete Update", "Quit"}),
               folder, "custom-two-buttons");
    {
        auto window = custom(L("HelperWarningTitle"), L("HelperWarningMessage"), {L("KeepHelperOk"), "Quit"});
        window->showSuppressButtonWithTitle("Do not show this again.", 1);
        ok &= save(*window, folder, "custom-with-box");
    }
    {
        auto window = custom("", "Your Orvo 2 presets are\nsuccessfully imported.", {"OK"});
        window->showSuppressButtonWithTitle("Do not show this again.", 0);
        ok &= save(*window, folder, "custom-without-title");
    }
    ok &= save(*custom("Warning!", "The preset 'Jazz' is already exist. Would you like to replace the preset or rename?",
                       {"Replace", "Rename", "Cancel"}),
               folder, "custom-three-buttons");
    {
        auto window = custom("Oops! Orvo needs your attention! ",
                             "Orvo doesn’t work if some particular audio enhancement apps are installed in your "
                             "system.",
                             {"Ok, Got it."});
        window->setAlertIconImage(ui::Image::named("Hear_Alert"));
        ok &= save(*window, folder, "custom-with-icon");
    }
    {
        auto window = std::make_shared<OVExperienceMoreAlertWindowController>();
        window->setAlertImage("SystemWide");
        window->setAlertTitle("System-wide Audio Enhancement");
        window->setAlertDescription("Orvo needs an audio component to be installed\nto enable 3D sound system wide.");
        window->showSuppressButtonWithTitle("Start Orvo 3D at login ", 0);
        window->setAlertButtonTitles({"Cancel", "OK"});
        ok &= save(*window, folder, "experience-more");
    }
    // This window and the two upgrade windows come filled in from OVAlerts, so their pictures
    // follow the catalogue's own texts.
    ok &= save(*OVAlerts::showHighResComponentAlert(), folder, "experience-more-title-hidden");
    ok &= save(*OVAlerts::showAudioComponentUpgradeAlert(manager), folder, "upgrade");
    ok &= save(*OVAlerts::showEarlierEditionUpgradeAlert(true, manager), folder, "upgrade-earlier-edition");
    // Shown without a run: drawn where it waits for its answer, then answered so that it lets go of itself.
    {
        auto question = OVAlerts::showCapturePermissionQuestion([](int64_t) {});
        ok &= save(*question, folder, "capture-question");
        // Must stay after save(), since the picture is meant to show the window still waiting.
        question->window()->performClose();
    }
    {
        auto window = std::make_shared<OVRateAlert>();
        window->setAlertTitle("Enjoying Orvo 3D?");
        window->setAlertDescription("Tell us what you think.");
        window->setAlertButtonTitles({"Rate", "Later"});
        ok &= save(*window, folder, "rate");
    }
    {
        auto window = std::make_shared<OVAlertWindowController>();
        window->showWindow(nullptr);
        // Set ahead of the title, so the colour is in place when setAlertTitle() runs.
        window->titleColor = ui::Color::rgb(0.86328125, 0.359375, 0.4765625, 1);
        window->setAlertTitle(L("Monterey Microphone Indication Title"));
        window->descriptionField->setStringValue(L("Monterey Microphone Indication Message"));
        window->alertIconView->setImage(ui::Image::named("Error"));
        // Each list is a row of buttons. The empty second list gives a single row here, while the
        // window below passes "Contact Support" in it and gets two.
        window->setAlertButtons({"OK, got it!"}, {});
        ok &= save(*window, folder, "generic");
        auto rows = std::make_shared<OVAlertWindowController>();
        rows->showWindow(nullptr);
        rows->setAlertTitle("Login no longer valid");
        rows->descriptionField->setStringValue("Please log in again.");
        rows->setAlertButtons({"Log In", "Cancel"}, {"Contact Support"});
        ok &= save(*rows, folder, "generic-two-rows");
    }
    // Opening with "w" replaces the report of an earlier run in the same folder. The file is
    // written even when there is nothing to report, so it is then empty, not absent.
    if (FILE* report = std::fopen((folder + "/contrast.txt").c_str(), "w")) {
        std::fputs(contrastReport().c_str(), report);
        std::fclose(report);
    } else {
        ok = false;
    }
    ui::Application::setShared(nullptr);
    return ok ? 0 : 1;
}
