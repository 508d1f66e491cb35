#pragma once

#include "app/radio/RadioLineDisplayObject.h"

// One chapter of a podcast; it reads what a station reads.
class Chapter : public RadioLineDisplayObject {
public:
    using RadioLineDisplayObject::RadioLineDisplayObject;
    static std::shared_ptr<Chapter> make(const fnd::Value& json) { return std::make_shared<Chapter>(json); }
};
