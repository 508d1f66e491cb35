#pragma once

#include "app/radio/RadiolineObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fnd {
class Value;
}

// A station, podcast or chapter of the radio catalogue as the lists, the player and the menus show it. The logo
// addresses come from the service, so they are outside input: whoever fetches one checks it first. Main thread only.
class RadioLineDisplayObject : public RadiolineObject {
public:
    explicit RadioLineDisplayObject(const fnd::Value& json);
    // Rebuilds a station from what was kept of it, without asking the service: the stream identifier becomes the
    // permalink and the album name the description.
    RadioLineDisplayObject(std::string name, std::string logo, std::string streamIdentifier, std::string albumName);
    static std::shared_ptr<RadioLineDisplayObject> make(const fnd::Value& json);

    const std::string& name() const { return name_; }
    const std::string& baseline() const { return baseline_; }
    const std::string& radioDescription() const { return radioDescription_; }
    // The address of the entry's logo image; may be empty.
    const std::string& logo() const { return logo_; }
    const std::string& smallLogo() const { return smallLogo_; }
    // The entry's link in the catalogue.
    const std::string& permalink() const { return permalink_; }
    // Seconds; 0 for a live station.
    uint32_t duration() const { return duration_; }

private:
    std::string name_;
    std::string baseline_;
    std::string radioDescription_;
    std::string logo_;
    std::string smallLogo_;
    std::string permalink_;
    uint32_t duration_ = 0;
};
