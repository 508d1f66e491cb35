#pragma once

#include <cstdint>
#include <string_view>

// The screen the main window shows. Kept in memory only; code compares the named cases, never raw numbers.
// eRadioLoginScreen is reserved for the radio sign-in and entered by nothing yet.
enum class OVActiveScreen : int64_t {
    eMainScreen = 0,
    eSettingScreen = 1,
    eThreeDScreen = 2,
    eLibraryScreen = 3,
    eHeadphoneScreen = 4,
    eRadioLoginScreen = 5,
    eFeatureTipsWebScreen = 6,
};

// The enumerator's name ("eMainScreen" …), for logs and test messages.
std::string_view nameOfActiveScreen(OVActiveScreen screen);
