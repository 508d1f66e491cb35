/*
 * Builds a catalogue entry either from the service's JSON, one key for each field, or from four
 * kept texts that are moved into place; afterwards the fields are read through getters and no
 * setter changes them.
 */
#include "app/radio/RadioLineDisplayObject.h"

#include "app/radio/RadiolineJson.h"

#include <utility>

RadioLineDisplayObject::RadioLineDisplayObject(const fnd::Value& json)
    : name_(RadiolineJson::text(json, "name")), baseline_(RadiolineJson::text(json, "baseline")),
      radioDescription_(RadiolineJson::text(json, "description")), logo_(RadiolineJson::text(json, "logo")),
      smallLogo_(RadiolineJson::text(json, "smallLogo")), permalink_(RadiolineJson::text(json, "permalink")),
      duration_(RadiolineJson::number<uint32_t>(json, "duration")) {}

// The fields not named here keep their defaults: the baseline and the small logo are empty and the
// duration is 0.
RadioLineDisplayObject::RadioLineDisplayObject(std::string name, std::string logo, std::string streamIdentifier,
                                               std::string albumName)
    : name_(std::move(name)), radioDescription_(std::move(albumName)), logo_(std::move(logo)),
      permalink_(std::move(streamIdentifier)) {}

std::shared_ptr<RadioLineDisplayObject> RadioLineDisplayObject::make(const fnd::Value& json) {
    return std::make_shared<RadioLineDisplayObject>(json);
}
