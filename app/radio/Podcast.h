#pragma once

#include "app/radio/RadioLineDisplayObject.h"

// A podcast of the catalogue; it reads what a station reads.
class Podcast : public RadioLineDisplayObject {
public:
    using RadioLineDisplayObject::RadioLineDisplayObject;
    static std::shared_ptr<Podcast> make(const fnd::Value& json) { return std::make_shared<Podcast>(json); }
};
