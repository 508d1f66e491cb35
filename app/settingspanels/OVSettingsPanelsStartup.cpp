#include "app/settingspanels/OVSettingsPanelsStartup.h"

#include "app/settingspanels/OVAppstoreSettingsController.h"
#include "app/settingspanels/OVAudioSettingsViewController.h"
#include "app/settingspanels/OVBalanceSettingsViewController.h"
#include "app/settingspanels/OVOrvoSetttingsController.h"
#include "app/settingspanels/OVPreferenceViewController.h"
#include "app/settingspanels/OVSettingsTableViewController.h"

void OVSettingsPanelsStartup::install() {
    // The three pages the router lays into the main window, in place of the main window's stand-ins.
    OVSettingsTableViewController::registerStoryboard();
    OVOrvoSetttingsController::registerStoryboard();
    OVAppstoreSettingsController::registerStoryboard();
    // The settings page makes its tabs' panels by these names; the headphone pop-over makes the balance panel.
    OVPreferenceViewController::registerNib();
    OVAudioSettingsViewController::registerNib();
    OVBalanceSettingsViewController::registerNib();
}
