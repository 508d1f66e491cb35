#pragma once

#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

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

// The content of the player bar's search pop-over, made by the class name "OVSearchListView": the music views
// register a stand-in under it, the search folder the real search.
class OVSearchPanel : public ui::ViewController {
public:
    static constexpr const char* kClassName = "OVSearchListView";

    using ui::ViewController::ViewController;

    std::shared_ptr<OVSearchDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVSearchDelegate> delegate) { delegate_ = std::move(delegate); }

    // Runs the search for the text on the active tab.
    virtual void searchText(const std::string& text) = 0;

    // Outlets the bar reaches: the field takes the focus; a click inside the container never closes the pop-over.
    std::shared_ptr<ui::SearchField> searchField;
    std::shared_ptr<ui::View> searchContainer;

private:
    std::weak_ptr<OVSearchDelegate> delegate_;
};
