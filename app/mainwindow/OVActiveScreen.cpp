/*
 * Maps a screen value to its enumerator's spelling. The switch has no default, so a number outside
 * the enum, such as 7 cast to the type, falls through to "unknown".
 */
#include "app/mainwindow/OVActiveScreen.h"

std::string_view nameOfActiveScreen(OVActiveScreen screen) {
    switch (screen) {
    case OVActiveScreen::eMainScreen:
        return "eMainScreen";
    case OVActiveScreen::eSettingScreen:
        return "eSettingScreen";
    case OVActiveScreen::eThreeDScreen:
        return "eThreeDScreen";
    case OVActiveScreen::eLibraryScreen:
        return "eLibraryScreen";
    case OVActiveScreen::eHeadphoneScreen:
        return "eHeadphoneScreen";
    case OVActiveScreen::eRadioLoginScreen:
        return "eRadioLoginScreen";
    case OVActiveScreen::eFeatureTipsWebScreen:
        return "eFeatureTipsWebScreen";
    }
    return "unknown";
}
