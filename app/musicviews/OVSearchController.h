#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class SearchField;
class View;
} // namespace ui

// What the search view asks of the bar that shows it: its one operation hides the pop-over (a result was picked).
class OVSearchDelegate {
public:
    virtual ~OVSearchDelegate() = default;
    virtual void hideSearchPopover() = 0;
};

// The music and radio search in the player bar's search pop-over, in its least form until the search itself
// arrives: the interface "OVSearchListView" with a search field over an empty result area. It remembers the
// searches it was asked to run. Main thread only.
class OVSearchController : public ui::ViewController {
public:
    static constexpr const char* kNibName = "OVSearchListView";
    static constexpr double kWidth = 281;
    static constexpr double kHeight = 326;

    OVSearchController();

    // Registers the interface (the constructor does it first).
    static void registerNib();

    std::shared_ptr<OVSearchDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVSearchDelegate> delegate) { delegate_ = std::move(delegate); }

    // Runs the search for the text on the active tab.
    void searchText(const std::string& text);
    const std::vector<std::string>& searches() const { return searches_; }

    // Outlets.
    std::shared_ptr<ui::SearchField> searchField;
    // The field's box: a click inside it never closes the pop-over.
    std::shared_ptr<ui::View> searchContainer;

private:
    std::weak_ptr<OVSearchDelegate> delegate_;
    std::vector<std::string> searches_;
};
