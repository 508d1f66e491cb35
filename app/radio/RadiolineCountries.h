/*
 * Joins the typed paging of countries with the list-item interface, so that a whole page can
 * itself appear as a collection in a list.
 */
#pragma once

#include "app/media/OVDataStoreItem.h"
#include "app/radio/RadiolineCountry.h"
#include "app/radio/RadiolinePage.h"

#include <memory>
#include <string>

// A page of countries, listed under the page's own permalink.
class RadiolineCountries : public RadiolinePage<RadiolineCountry>, public OVDataStoreItem {
public:
    using RadiolinePage<RadiolineCountry>::RadiolinePage;
    static std::shared_ptr<RadiolineCountries> make(const fnd::Value& json) {
        return std::make_shared<RadiolineCountries>(json);
    }

    std::string identifier() const override { return permalink(); }
    // A fixed title: no name is read from the answer.
    std::string name() const override { return "Country"; }
    bool isCollection() const override { return true; }
};
