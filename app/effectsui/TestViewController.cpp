/*
 * Handlers for the panel's controls, which ignore the control that sent them: each hands its own
 * name as a literal to write(), which puts it on the stream given at construction as one flushed
 * line. orvoVolumeStateChange also calls the shared OrvoDirector before it writes. The stream
 * reference is the only state used here, so the handlers need no order among themselves.
 */
#include "app/effectsui/TestViewController.h"

#include "app/director/OrvoDirector.h"

#include <utility>

// The stream is kept by reference and not owned, so it must outlive the controller; the default
// std::cout does.
TestViewController::TestViewController(std::string nibName, std::ostream& out)
    : ui::ViewController(std::move(nibName)), out_(out) {}

void TestViewController::write(std::string_view line) {
    // Flushed at once: the developer watches the terminal while clicking.
    out_ << line << std::endl;
}

void TestViewController::orvoVolumeStateChange(ui::ActionTarget* /*sender*/) {
    // Runs before the write, so the line appears only after the director has returned. The panel
    // keeps no flag of its own: a second firing repeats the call, and keeping to a single observer
    // is left to the director.
    OrvoDirector::director().observeDeviceUninstall(true);
    write("orvoVolumeStateChange");
}

void TestViewController::controlledBoost(ui::ActionTarget* /*sender*/) {
    write("controlledBoost");
}

void TestViewController::volumeChanged(ui::ActionTarget* /*sender*/) {
    write("volumeChanged");
}

void TestViewController::surrounding3DStateChange(ui::ActionTarget* /*sender*/) {
    write("surrounding3DStateChange");
}

void TestViewController::leftFrontStateChange(ui::ActionTarget* /*sender*/) {
    write("leftFrontStateChange");
}

void TestViewController::rightFrontStateChange(ui::ActionTarget* /*sender*/) {
    write("rightFrontStateChange");
}

void TestViewController::leftBackStateChange(ui::ActionTarget* /*sender*/) {
    write("leftBackStateChange");
}

void TestViewController::rightBackStateChange(ui::ActionTarget* /*sender*/) {
    write("rightBackStateChange");
}

void TestViewController::equalizerStateChange(ui::ActionTarget* /*sender*/) {
    write("equalizerStateChange");
}

void TestViewController::addPreset(ui::ActionTarget* /*sender*/) {
    write("addPreset");
}

void TestViewController::deletePreset(ui::ActionTarget* /*sender*/) {
    write("deletePreset");
}

void TestViewController::modifyPreset(ui::ActionTarget* /*sender*/) {
    write("modifyPreset");
}

void TestViewController::effectsStateChange(ui::ActionTarget* /*sender*/) {
    write("effectsStateChange");
}

void TestViewController::ambienceStateChange(ui::ActionTarget* /*sender*/) {
    write("ambienceStateChange");
}

void TestViewController::fidelityStateChange(ui::ActionTarget* /*sender*/) {
    write("fidelityStateChange");
}

void TestViewController::spatialStateChange(ui::ActionTarget* /*sender*/) {
    write("spatialStateChange");
}

void TestViewController::nightModeStateChanges(ui::ActionTarget* /*sender*/) {
    write("nightModeStateChanges");
}

void TestViewController::pitchStateChanges(ui::ActionTarget* /*sender*/) {
    write("pitchStateChanges");
}
