/*
 * Fills an outline view with headphone model names, narrows them as the user types and hands a
 * chosen name to the automatic equalizer. The full names pass into filteredList_, whole or
 * narrowed, and reload() turns that into the items the outline asks for through the data source
 * methods. Row indexes therefore mean the same in filteredList_ and items_ only after reload(), so
 * each change of the filter ends with one. The current model is not stored here but read from the
 * equalizer whenever names are ordered or a row is drawn.
 */
#include "app/eqpanels/OVAutoEQSearchList.h"

#include "app/eqpanels/OVAutoEQSearchListCellView.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomRowView.h"
#include "app/effects/OVAutoEqualizer.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OrvoAudioSystem.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace {

constexpr const char* kLogComponent = "eqpanels";
constexpr const char* kTickImageName = "autoeq_selection_tick";
constexpr double kListWidth = 187.0;
constexpr double kListHeight = 220.0;

// Looked up afresh on each call and returned as a plain pointer without ownership, so callers use
// it at once and do not keep it. Null when the environment has no audio system entry, the entry
// yields no system, or the system has no automatic equalizer.
OVAutoEqualizer* autoEqualizer() {
    if (auto entry = OVEffectsEnvironment::current().audioSystem) {
        if (OrvoAudioSystem* system = entry()) {
            return system->autoEQSetting().get();
        }
    }
    return nullptr;
}

std::string activeHeadphone() {
    OVAutoEqualizer* equalizer = autoEqualizer();
    return equalizer ? equalizer->activeHeadphone() : std::string();
}

// Works byte by byte, so in the default C locale only A to Z change. The unsigned char parameter
// matters: std::tolower is undefined for negative values, which bytes of non-ASCII names can be as
// plain char.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::shared_ptr<ui::View> makeRowCell() {
    auto cell = std::make_shared<OVAutoEQSearchListCellView>(ui::Rect(0, 0, OVAutoEQSearchList::kColumnWidth, 24));
    auto field = ui::TextField::wrappingLabelWithString("");
    // With the cell 24 high, 4 points stay free above and below the text, together the 8 of
    // kRowPadding. The height-sizable mask lets the field grow when a wrapped name makes the row
    // taller.
    field->setFrame({8, 4, OVAutoEQSearchList::kTextWidth, 16});
    field->setDrawsBackground(false);
    // A click on the name chooses the model, it does not start a text selection.
    field->setSelectable(false);
    field->setAutoresizingMask(ui::View::kHeightSizable);
    cell->addSubview(field);
    cell->setTextField(field);
    auto tick = ui::ImageView::imageViewWithImage(ui::Image::named(kTickImageName));
    // The tick spans x 159 to 171 of the 179-point column; the flexible left margin keeps it 8
    // points from the right edge if the cell widens.
    tick->setFrame({OVAutoEQSearchList::kColumnWidth - 20, 6, 12, 12});
    tick->setAutoresizingMask(ui::View::kMinXMargin);
    tick->setHidden(true);
    cell->addSubview(tick);
    cell->setSelectionTickImageView(tick);
    return cell;
}

// Initialising this variable registers the builder during static initialisation, so the
// constructor only has to pass the name. The builder refuses an owner of another class by
// returning false.
bool registered = [] {
    ui::Nib::registerNib(OVAutoEQSearchList::kNibName, [](ui::ActionTarget& owner) {
        auto* controller = dynamic_cast<OVAutoEQSearchList*>(&owner);
        if (!controller) {
            return false;
        }
        const ui::Rect frame(0, 0, kListWidth, kListHeight);
        auto background = std::make_shared<OVCustomBackgroundView>(frame);
        auto scrollView = std::make_shared<ui::ScrollView>(frame);
        scrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
        scrollView->setHasVerticalScroller(true);
        scrollView->setAutohidesScrollers(true);
        auto outline = std::make_shared<ui::OutlineView>(frame);
        auto column = std::make_shared<ui::TableColumn>(OVAutoEQSearchList::kColumnIdentifier);
        outline->addTableColumn(column);
        outline->setOutlineTableColumn(column.get());
        outline->registerViewFactory(OVAutoEQSearchListCellView::kIdentifier, makeRowCell);
        scrollView->setDocumentView(outline);
        background->addSubview(scrollView);
        // These outlets are weak and keep nothing alive; the view tree has to be held through its
        // root, which setView() receives below.
        controller->setBackgroundView(background);
        controller->setHeadphoneListScrollView(scrollView);
        controller->setHeadphoneList(outline);
        controller->setView(background);
        return true;
    });
    return true;
}();

} // namespace

OVAutoEQSearchList::OVAutoEQSearchList() : ui::ViewController(kNibName) {}

// The outline was given this object as a bare pointer and may outlive it if someone else still
// holds the view; clearing both links keeps it from calling a destroyed controller.
OVAutoEQSearchList::~OVAutoEQSearchList() {
    if (auto list = headphoneList()) {
        list->setDataSource(nullptr);
        list->setDelegate(nullptr);
    }
}

// The names must be loaded before they are copied into the filter, and the data source set before
// reload(), which is what first fills the rows.
void OVAutoEQSearchList::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    loadNames();
    filteredList_ = headphoneNamesList_;
    if (auto list = headphoneList()) {
        list->setDataSource(this);
        list->setDelegate(this);
        list->setIndentationPerLevel(0);
        if (ui::TableColumn* column = list->outlineTableColumn()) {
            column->setWidth(kColumnWidth);
        }
    }
    setupView();
    reload();
    scrollToTop();
}

void OVAutoEQSearchList::setupView() {
    if (auto scrollView = headphoneListScrollView()) {
        scrollView->setDrawsBackground(false);
        scrollView->setBackgroundColor(ui::Color::clear());
    }
    if (auto list = headphoneList()) {
        list->setBackgroundColor(ui::Color::clear());
    }
}

void OVAutoEQSearchList::loadNames() {
    std::vector<std::string> names = OVEffectsEnvironment::knownHeadphoneModels();
    moveCurrentModelToFront(names);
    headphoneNamesList_ = std::move(names);
    fnd::Log::debug(kLogComponent, "check the headphoneNamesList");
}

void OVAutoEQSearchList::moveCurrentModelToFront(std::vector<std::string>& names) {
    const std::string current = activeHeadphone();
    if (current.empty()) {
        return;
    }
    auto found = std::find(names.begin(), names.end(), current);
    if (found != names.end()) {
        // Rotating rather than swapping keeps the order of the others: with C current, A B C D
        // becomes C A B D.
        std::rotate(names.begin(), found, found + 1);
    }
}

void OVAutoEQSearchList::updateSearchWithSearchText(const std::string& text) {
    // The conditional mixes an lvalue with a temporary, so it yields a copy; the reference extends
    // that copy's life to the end of the method.
    const std::vector<std::string>& all = headphoneNamesList_ ? *headphoneNamesList_ : std::vector<std::string>{};
    if (text.empty()) {
        filteredList_ = all;
    } else {
        const std::string needle = lowercased(text);
        std::vector<std::string> matches;
        for (const std::string& name : all) {
            if (lowercased(name).find(needle) != std::string::npos) {
                matches.push_back(name);
            }
        }
        // A search without a match still shows one row, the placeholder, which the selection
        // methods recognise by its text.
        if (matches.empty()) {
            matches.emplace_back(kNoMatchesText);
        }
        filteredList_ = std::move(matches);
    }
    reload();
}

void OVAutoEQSearchList::cancelSearch() {
    scrollToTop();
    filteredList_ = headphoneNamesList_ ? *headphoneNamesList_ : std::vector<std::string>{};
    reload();
}

// The model is stored first because moveCurrentModelToFront() reads it back from the equalizer.
// Sorting before the move returns the previous choice to its place: from C A B D, choosing B gives
// A B C D, then B A C D. The sort compares bytes, so capitals come before small letters. Without
// an equalizer nothing is stored, yet the delegate is still told.
void OVAutoEQSearchList::headphoneSelectedWithName(const std::string& name) {
    if (OVAutoEqualizer* equalizer = autoEqualizer()) {
        equalizer->setActiveHeadphone(name);
    }
    std::vector<std::string> all = headphoneNamesList_ ? *headphoneNamesList_ : std::vector<std::string>{};
    std::sort(all.begin(), all.end());
    moveCurrentModelToFront(all);
    headphoneNamesList_ = all;
    // Fewer rows than names means a filter is active: 3 matches out of 200 are replaced by all
    // 200. A search that matches every name has equal size and is just reordered.
    if (!filteredList_ || filteredList_->size() < all.size()) {
        // A choice made while searching ends the search.
        filteredList_ = std::move(all);
    } else {
        std::sort(filteredList_->begin(), filteredList_->end());
        moveCurrentModelToFront(*filteredList_);
    }
    if (auto delegate = delegate_.lock()) {
        delegate->applyAutoEQ();
    }
    reload();
    scrollToTop();
}

double OVAutoEQSearchList::rowHeightForName(const std::string& name) {
    auto field = ui::TextField::wrappingLabelWithString(name);
    field->setFont(ui::Font::systemFont(14));
    field->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    field->setFrame({0, 0, kTextWidth, 0});
    // The height bound of 1e6 is practically unlimited, so only the width decides the wrapping;
    // text measuring 34 high gives a row of 42.
    return field->cell()->cellSizeForBounds({0, 0, kTextWidth, 1e6}).height + kRowPadding;
}

// Builds new items each time instead of changing old ones, so an item the outline still holds
// keeps its name.
void OVAutoEQSearchList::reload() {
    items_.clear();
    if (filteredList_) {
        items_.reserve(filteredList_->size());
        for (const std::string& name : *filteredList_) {
            items_.push_back(std::make_shared<std::string>(name));
        }
    }
    if (auto list = headphoneList()) {
        list->reloadData();
    }
}

void OVAutoEQSearchList::scrollToTop() {
    if (filteredList_ && !filteredList_->empty()) {
        if (auto list = headphoneList()) {
            list->scrollRowToVisible(0);
        }
    }
}

// A null item stands for the invisible root, whose children are all the rows; a row itself has
// none, which keeps the list flat.
int OVAutoEQSearchList::outlineViewNumberOfChildrenOfItem(ui::OutlineView&, const Item& item) {
    return item ? 0 : static_cast<int>(items_.size());
}

OVAutoEQSearchList::Item OVAutoEQSearchList::outlineViewChild(ui::OutlineView&, int index, const Item& item) {
    if (item || index < 0 || index >= static_cast<int>(items_.size())) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

bool OVAutoEQSearchList::outlineViewIsItemExpandable(ui::OutlineView&, const Item&) {
    return false;
}

std::shared_ptr<ui::TableRowView> OVAutoEQSearchList::outlineViewRowViewForItem(ui::OutlineView&, const Item&) {
    auto row = std::make_shared<OVCustomRowView>();
    row->drawsBackground = false;
    return row;
}

std::shared_ptr<ui::View> OVAutoEQSearchList::outlineViewViewForTableColumn(ui::OutlineView& outlineView,
                                                                            ui::TableColumn*, const Item& item) {
    auto cell = std::dynamic_pointer_cast<OVAutoEQSearchListCellView>(
        outlineView.makeViewWithIdentifier(OVAutoEQSearchListCellView::kIdentifier, this));
    if (!cell || !item) {
        return nullptr;
    }
    const std::string& name = *std::static_pointer_cast<std::string>(item);
    if (const auto& field = cell->textField()) {
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(13);
        field->setAttributedStringValue(ui::AttributedString(name, attributes));
    }
    // Both states are set explicitly, so a cell that showed the previous choice does not keep its
    // mark if it is used again.
    cell->setState(name == activeHeadphone() ? OVAutoEQSearchListCellView::Selected
                                             : OVAutoEQSearchListCellView::Normal);
    return cell;
}

// The cache is keyed by name alone and survives reload(); making the font or text width variable
// would require clearing it.
std::optional<double> OVAutoEQSearchList::outlineViewHeightOfRowByItem(ui::OutlineView&, const Item& item) {
    if (!item) {
        return std::nullopt;
    }
    const std::string& name = *std::static_pointer_cast<std::string>(item);
    // A keystroke lays out every row again; a name's height never changes.
    auto found = rowHeights_.find(name);
    if (found == rowHeights_.end()) {
        found = rowHeights_.emplace(name, rowHeightForName(name)).first;
    }
    return found->second;
}

bool OVAutoEQSearchList::outlineViewShouldSelectItem(ui::OutlineView&, const Item& item) {
    // The placeholder is a message, not a model: it never takes the selection.
    return item && *std::static_pointer_cast<std::string>(item) != kNoMatchesText;
}

void OVAutoEQSearchList::outlineViewSelectionDidChange(const Notification&) {
    auto list = headphoneList();
    if (!list) {
        return;
    }
    const int row = list->selectedRow();
    if (row < 0 || !filteredList_ || row >= static_cast<int>(filteredList_->size())) {
        return;
    }
    // A copy is needed: headphoneSelectedWithName() takes a reference and reorders or replaces
    // filteredList_, which would change a name still referring into it.
    const std::string name = (*filteredList_)[static_cast<size_t>(row)];
    // Checked here as well, so the placeholder is not stored as a model even if its row becomes
    // selected without outlineViewShouldSelectItem() being asked.
    if (name == kNoMatchesText) {
        return;
    }
    headphoneSelectedWithName(name);
}
