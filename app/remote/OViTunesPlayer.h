#pragma once

#include "app/remote/OVPlayerBase.h"

// The music application the phone knows ("com.apple.iTunes", "com.apple.Music"). It has no build for this desktop,
// so it is listed with the identifier it was made with and answers not installed, not running and not playing; it
// has no commands and names no application to ask permission for (the user is never asked about a program that
// cannot be here).
class OViTunesPlayer : public OVPlayerBase {
public:
    using OVPlayerBase::OVPlayerBase;
};
