#pragma once

#include "app/eqpanels/OVAutoEqualizerDelegate.h"

#include "platform/ui/OutlineView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The searchable list of headphone models (interface file "OVAutoEQSearchList"): one flat column of names from the
// "headphones" list, in the list's order with the current model first, filtered by a case-insensitive substring.
// A choice stores the model with the director's automatic equalizer, sorts the names with it first, ends any search
// and tells the delegate (held weakly). The placeholder "No matches found" cannot be selected. All rows are made at
// once: no paging.
class OVAutoEQSearchList : public ui::ViewController, public ui::OutlineViewDataSource, public ui::OutlineViewDelegate {
public:
    using Item = ui::OutlineViewDataSource::Item;
    using Notification = ui::OutlineViewDelegate::Notification;

    static constexpr const char* kNibName = "OVAutoEQSearchList";
    static constexpr const char* kColumnIdentifier = "ListColumn";
    static constexpr const char* kNoMatchesText = "No matches found";
    static constexpr double kColumnWidth = 179.0;
    static constexpr double kTextWidth = 156.0;
    static constexpr double kRowPadding = 8.0;

    OVAutoEQSearchList();
    ~OVAutoEQSearchList() override;

    // Weak outlets.
    std::shared_ptr<ui::View> backgroundView() const { return backgroundView_.lock(); }
    void setBackgroundView(std::weak_ptr<ui::View> view) { backgroundView_ = std::move(view); }
    std::shared_ptr<ui::OutlineView> headphoneList() const { return headphoneList_.lock(); }
    void setHeadphoneList(std::weak_ptr<ui::OutlineView> view) { headphoneList_ = std::move(view); }
    std::shared_ptr<ui::ScrollView> headphoneListScrollView() const { return headphoneListScrollView_.lock(); }
    void setHeadphoneListScrollView(std::weak_ptr<ui::ScrollView> view) { headphoneListScrollView_ = std::move(view); }

    std::shared_ptr<OVAutoEqualizerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVAutoEqualizerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Every model name (none until the view loaded) and the rows shown.
    const std::optional<std::vector<std::string>>& headphoneNamesList() const { return headphoneNamesList_; }
    const std::optional<std::vector<std::string>>& filteredList() const { return filteredList_; }

    void viewDidLoad() override;
    void setupView();
    // The panel calls it with the search field's whole text on every change, and with an empty text on cancel.
    void updateSearchWithSearchText(const std::string& text);
    void cancelSearch();
    void headphoneSelectedWithName(const std::string& name);

    // The height a row needs for a name: its wrapped text at width 156 in the system font of 14, plus 8.
    static double rowHeightForName(const std::string& name);

    int outlineViewNumberOfChildrenOfItem(ui::OutlineView& outlineView, const Item& item) override;
    Item outlineViewChild(ui::OutlineView& outlineView, int index, const Item& item) override;
    bool outlineViewIsItemExpandable(ui::OutlineView& outlineView, const Item& item) override;
    std::shared_ptr<ui::TableRowView> outlineViewRowViewForItem(ui::OutlineView& outlineView,
                                                                const Item& item) override;
    std::shared_ptr<ui::View> outlineViewViewForTableColumn(ui::OutlineView& outlineView, ui::TableColumn* column,
                                                            const Item& item) override;
    std::optional<double> outlineViewHeightOfRowByItem(ui::OutlineView& outlineView, const Item& item) override;
    bool outlineViewShouldSelectItem(ui::OutlineView& outlineView, const Item& item) override;
    void outlineViewSelectionDidChange(const Notification& notification) override;

private:
    void loadNames();
    // Moves the automatic equalizer's current model to the front of the list, when the list holds it.
    static void moveCurrentModelToFront(std::vector<std::string>& names);
    void reload();
    void scrollToTop();

    std::weak_ptr<ui::View> backgroundView_;
    std::weak_ptr<ui::OutlineView> headphoneList_;
    std::weak_ptr<ui::ScrollView> headphoneListScrollView_;
    std::weak_ptr<OVAutoEqualizerDelegate> delegate_;
    std::optional<std::vector<std::string>> headphoneNamesList_;
    std::optional<std::vector<std::string>> filteredList_;
    // The outline's items: each row's name, shared so the outline can hold on to what it shows.
    std::vector<std::shared_ptr<std::string>> items_;
    std::unordered_map<std::string, double> rowHeights_;
};
