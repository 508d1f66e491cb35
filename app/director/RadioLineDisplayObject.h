#pragma once

#include <string>

// One internet radio station as the player and the menus show it: its name, where it streams from and the address
// of its logo. The logo address comes from the station directory, so it is outside input: whoever fetches it checks
// it first. Main thread only.
class RadioLineDisplayObject {
public:
    RadioLineDisplayObject() = default;
    RadioLineDisplayObject(std::string name, std::string streamURL, std::string logo);

    std::string name;
    std::string streamURL;
    // The address of the station's logo image; may be empty.
    std::string logo;
};
