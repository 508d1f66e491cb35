/*
 * Fixes the RadiolinePage template to Chapter and adds a factory that builds a shared page from
 * JSON.
 */
#pragma once

#include "app/radio/Chapter.h"
#include "app/radio/RadiolinePage.h"

#include <memory>

// A page of a podcast's chapters.
class Chapters : public RadiolinePage<Chapter> {
public:
    using RadiolinePage<Chapter>::RadiolinePage;
    static std::shared_ptr<Chapters> make(const fnd::Value& json) { return std::make_shared<Chapters>(json); }
};
