#pragma once

#include <cstdint>

// The screens of the login window, as the stage stack holds them. Values 8 and 9 were never given a screen; they
// stay free so the numbers the screens are known by do not move.
enum class OVLoginStage : uint64_t {
    eInitialScreen = 0,
    eInitialSignupScreen = 1,
    eCreateAccountScreen = 2,
    eAccountCallbackScreen = 3,
    eLoginScreen = 4,
    eFacebookLoginScreen = 5,
    eGoogleLoginScreen = 6,
    eEmailVerifiedScreen = 7,
    eOTPLoginScreen = 10,
};
