/*
 * Takes the strings by value and moves them in, so temporaries aren't copied.
 */
#include "app/director/RadioLineDisplayObject.h"

#include <utility>

RadioLineDisplayObject::RadioLineDisplayObject(std::string name, std::string streamURL, std::string logo)
    : name(std::move(name)), streamURL(std::move(streamURL)), logo(std::move(logo)) {}
