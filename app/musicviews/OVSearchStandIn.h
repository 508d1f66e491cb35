#pragma once

#include "app/musicviews/OVSearchPanel.h"

#include <memory>
#include <string>
#include <vector>

// The music and radio search in the player bar's search pop-over, in its least form until the search itself
// arrives: the interface "OVSearchStandInView" with a search field over an empty result area. It remembers the
// searches it was asked to run. Main thread only.
class OVSearchStandIn : public OVSearchPanel {
public:
    static constexpr const char* kNibName = "OVSearchStandInView";
    static constexpr double kWidth = 281;
    static constexpr double kHeight = 326;

    OVSearchStandIn();

    // Registers the interface (the constructor does it first).
    static void registerNib();

    // Runs the search for the text on the active tab.
    void searchText(const std::string& text) override;
    const std::vector<std::string>& searches() const { return searches_; }

private:
    std::vector<std::string> searches_;
};
