/*
 * Reads a catalogue entry's texts and its two 16-bit counts from JSON at construction. The
 * permalink and search name taken here later decide where its stations and sub-collections are
 * fetched from.
 */
#include "app/radio/RadioCollection.h"

#include "app/radio/RadiolineJson.h"

RadioCollection::RadioCollection(const fnd::Value& json)
    : type_(RadiolineJson::text(json, "type")), permalink_(RadiolineJson::text(json, "permalink")),
      name_(RadiolineJson::text(json, "name")), childCount_(RadiolineJson::number<uint16_t>(json, "childCount")),
      productCount_(RadiolineJson::number<uint16_t>(json, "productCount")),
      searchName_(RadiolineJson::text(json, "searchName")), logo_(RadiolineJson::text(json, "logo")) {}

std::shared_ptr<RadioCollection> RadioCollection::make(const fnd::Value& json) {
    return std::make_shared<RadioCollection>(json);
}
