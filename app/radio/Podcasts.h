/*
 * Combines the generic page, typed for podcasts, with the next-page part, and builds the result
 * from the service's JSON.
 */
#pragma once

#include "app/radio/Podcast.h"
#include "app/radio/RadioLineObjectNextPage.h"
#include "app/radio/RadiolinePage.h"

#include <memory>

// A page of podcasts.
class Podcasts : public RadiolinePage<Podcast>, public RadioLineObjectNextPage {
public:
    using RadiolinePage<Podcast>::RadiolinePage;
    static std::shared_ptr<Podcasts> make(const fnd::Value& json) { return std::make_shared<Podcasts>(json); }
};
