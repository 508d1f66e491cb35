/*
 * Builds the preset outline's tree for the current filter and mode, then serves it to the outline
 * view as data source and delegate. rebuildPresetNodes turns preset counts from equalizerVM into
 * groups of rows; the outline asks for children, heights and cells, and each preset cell is filled
 * by looking its preset up again through presetForNode. A row's tag is only a position in a list,
 * so the filter, the edit and export flags and the tree have to agree: when one of them changes,
 * rebuild the nodes, then call reloadAndExpand.
 */
#include "app/eqpanels/OVPresetOutlineDataSource.h"

#include "app/eqpanels/OVExportCell.h"
#include "app/eqpanels/OVImportButton.h"
#include "app/eqpanels/OVImportPresetsTableCellView.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/OVPresetExportCell.h"

#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomRowView.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVGroupRowView.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVHoverButton.h"
#include "app/effects/OVOrvo3DPresetGenerator.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewAnimator.h"

#include <algorithm>
#include <cctype>

namespace {

using List = OVEqualizerVM::PresetList;

// The width cells are built at. The autoresizing masks below let labels and separators stretch and
// keep the marks at the right edge at other widths.
constexpr double kCellWidth = 300.0;
constexpr const char* kBassBoostName = "Bass Boost";
constexpr const char* kBassBoostImageName = "bass boost preset";
constexpr const char* kActiveTickImageName = "autoeq_selection_tick";

// Divides by 256, so a component of 255 comes out as about 0.996, just under full. Alpha is passed
// on as given, already in the range 0 to 1.
constexpr ui::Color rgb256(double r, double g, double b, double a = 1.0) {
    return ui::Color::rgb(r / 256, g / 256, b / 256, a);
}

const ui::Color kHighlightColor = rgb256(21, 119, 193);
const ui::Color kRowTextColor = rgb256(195, 202, 212);
const ui::Color kActiveRowTextColor = rgb256(255, 255, 255);

ui::ParagraphStyle truncatingTail() {
    ui::ParagraphStyle style;
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    return style;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which the bytes of a UTF-8 name can be where char is signed.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Fixed frames for a 300 point cell: the label runs from 33 to 264, which leaves the last 36
// points to the marks, the heart at 272 to 290 and the tick at 274 to 286. The parts are both
// added as subviews and stored on the cell, since configureSelectRow reaches them through the
// cell's own members.
std::shared_ptr<ui::View> makeSelectCell() {
    auto cell = std::make_shared<OVCustomTableCellView>(ui::Rect(0, 0, kCellWidth, 28));
    auto image = std::make_shared<ui::ImageView>(ui::Rect(8, 4, 17, 20));
    cell->addSubview(image);
    cell->setImageView(image);
    auto field = ui::TextField::labelWithString("");
    field->setFrame({33, 5, kCellWidth - 33 - 36, 18});
    field->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(field);
    cell->setTextField(field);
    // Shows the mark only: favourites are kept in the equalizer panel, not here.
    auto favourite = ui::Button::buttonWithImage(ui::Image::named("heart"), nullptr, {});
    favourite->setFrame({kCellWidth - 28, 5, 18, 18});
    favourite->setBordered(false);
    favourite->setAutoresizingMask(ui::View::kMinXMargin);
    favourite->setHidden(true);
    cell->addSubview(favourite);
    cell->favoriteButton = favourite;
    // The active preset's mark: the cell shows it in the active state only. It takes the favourite's place, which a
    // row of this list never shows.
    auto tick = std::make_shared<ui::ImageView>(ui::Rect(kCellWidth - 26, 8, 12, 12));
    tick->setImage(ui::Image::named(kActiveTickImageName));
    tick->setAutoresizingMask(ui::View::kMinXMargin);
    tick->setHidden(true);
    cell->addSubview(tick);
    cell->selectionTickImageView = tick;
    auto separator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect(8, 0, kCellWidth - 16, 1));
    separator->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(separator);
    cell->horizontalSeparator = separator;
    return cell;
}

// Sets up just the title and the separator. configureGroupRow tests each part for null before it
// touches it, so a cell without a collapse button is fine.
std::shared_ptr<ui::View> makeGroupCell() {
    auto cell = std::make_shared<OVGroupRowView>(ui::Rect(0, 0, kCellWidth, 28));
    auto title = ui::TextField::labelWithString("");
    title->setFrame({0, 5, kCellWidth, 18});
    title->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(title);
    cell->titleField = title;
    auto separator = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect(0, 0, kCellWidth, 1));
    separator->setAutoresizingMask(ui::View::kWidthSizable);
    cell->addSubview(separator);
    cell->horizontalSeparator = separator;
    return cell;
}

} // namespace

// The numbers of presets the filter lists in select mode (the separator rule).
struct OVPresetOutlineDataSource::Counts {
    // All three stay 0 without a view model, and under the user filter only this one is filled.
    int64_t user = 0;
    int64_t imported = 0;
    int64_t factory = 0;
};

OVPresetOutlineDataSource::OVPresetOutlineDataSource(OVEffectsPanelsServices services)
    : services_(std::move(services)) {}

OVPresetOutlineDataSource::~OVPresetOutlineDataSource() = default;

// The key is handed over as its own default and comes back as it is when there is no main bundle.
// That lets preset names go through here as well as titles.
std::string OVPresetOutlineDataSource::localized(const std::string& key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : key;
}

// Two values matter to the callers: 1 lets the import row show, 0 lets imported presets show in
// select mode. Any other value gives neither.
int64_t OVPresetOutlineDataSource::didShowImportPresets() const {
    return OVDefaults::sharedDefaults()->integerForKey(OVDefaults::kDidShowImportPresets, 1);
}

// The search for earlier presets comes last, so it runs only when the filter, the mode, the
// permission and the stored value all allow the row. If the hasEarlierEditionPresets callback is
// set, its answer replaces the generator's.
bool OVPresetOutlineDataSource::showsImportRow() const {
    if (presetListFilter != OVPresetListFilter::all || isEditingOrExporting() || !allowOrvoPresetImport ||
        didShowImportPresets() != 1) {
        return false;
    }
    return hasEarlierEditionPresets ? hasEarlierEditionPresets() : OVOrvo3DPresetGenerator().hasEarlierEditionPresets();
}

// Edit and export mode list imported presets whatever the stored value is; select mode waits until
// it is 0.
bool OVPresetOutlineDataSource::showsImportedPresets() const {
    return isEditingOrExporting() || didShowImportPresets() == 0;
}

// The group comes back empty, and until it has rows hasChildren is false, so it would be taken for
// a preset row with tag 0. Callers therefore put it into parentNodes only once it has children.
std::shared_ptr<OVPresetNode> OVPresetOutlineDataSource::makeGroup(const char* title, OVEQPresetType type) const {
    auto group = std::make_shared<OVPresetNode>();
    group->identifier = OVPresetNode::kParentNodeIdentifier;
    group->presetName = title;
    group->presetType = type;
    return group;
}

// Tags count from 0 within the type's own list, not from the row's place in the group. With the
// import row already at position 0, the first factory preset sits at position 1 but still has tag
// 0.
void OVPresetOutlineDataSource::appendRows(OVPresetNode& group, int64_t count, OVEQPresetType type) const {
    const bool factory = type == OVEQPresetType::factory;
    for (int64_t index = 0; index < count; ++index) {
        auto row = std::make_shared<OVPresetNode>();
        row->tag = index;
        row->presetType = type;
        if (factory) {
            // The device's own presets sort first in the same list and keep their type.
            row->presetType = OVEQPresetType::factory;
            // Tag and type have to be set before this lookup, since presetForNode picks the list
            // by type and returns null for a row without one. The lookup follows the current mode,
            // so the flags must be final before the tree is built.
            if (auto preset = presetForNode(*row); preset && preset->presetType() == OVEQPresetType::systemSpecific) {
                row->presetType = OVEQPresetType::systemSpecific;
            }
        }
        group.presetNodes.push_back(std::move(row));
    }
}

// Each branch replaces parentNodes as a whole and leaves the outline alone. Call reloadAndExpand
// afterwards, or the outline goes on showing items of the previous tree.
void OVPresetOutlineDataSource::rebuildPresetNodes() {
    switch (presetListFilter) {
    case OVPresetListFilter::all:
        reloadAllPresetNodes();
        break;
    case OVPresetListFilter::user:
        reloadUserPresetNodes();
        break;
    case OVPresetListFilter::favorites:
        reloadFavoritePresetNodes();
        break;
    }
}

namespace {

// Has neither children nor a preset type, so its identifier alone sets it apart from a preset row.
// It stands at the top level, before the groups.
std::shared_ptr<OVPresetNode> makeExportNode() {
    auto node = std::make_shared<OVPresetNode>();
    node->identifier = OVPresetNode::kExportActionChildNodeIdentifier;
    node->presetName = OVPresetOutlineDataSource::kExportActionTitle;
    return node;
}

} // namespace

// The list is emptied before the view model is tested, so without one the outline gets no rows
// rather than those of the last build.
void OVPresetOutlineDataSource::reloadAllPresetNodes() {
    parentNodes.emplace();
    if (!equalizerVM) {
        return;
    }
    if (isExportMode) {
        parentNodes->push_back(makeExportNode());
    }
    // Edit and export count the display list, select mode the plain one. presetForNode makes the
    // same choice when it reads, so a tag always indexes the list it was counted from; change both
    // together.
    const int64_t factoryCount =
        isEditingOrExporting() ? equalizerVM->factoryPresetDisplayList() : equalizerVM->presetCount(List::factory);
    auto factory = makeGroup(kFactoryGroupTitle, OVEQPresetType::factory);
    // The import row goes in ahead of the presets. It also counts as a child, so with no factory
    // presets at all the group still appears, holding this one row.
    if (showsImportRow()) {
        auto importRow = std::make_shared<OVPresetNode>();
        importRow->presetType = OVEQPresetType::reserved;
        factory->presetNodes.push_back(std::move(importRow));
    }
    appendRows(*factory, factoryCount, OVEQPresetType::factory);
    // A group without rows would read as a row of its own.
    if (factory->hasChildren()) {
        parentNodes->push_back(std::move(factory));
    }
    if (const int64_t userCount = equalizerVM->presetCount(List::user); userCount > 0) {
        auto user = makeGroup(kUserGroupTitle, OVEQPresetType::user);
        appendRows(*user, userCount, OVEQPresetType::user);
        parentNodes->push_back(std::move(user));
    }
    // While imported presets are not to be shown the count is taken as 0, which leaves out the
    // whole group, header included.
    const int64_t importedCount = showsImportedPresets() ? equalizerVM->importedPresetCount(List::imported) : 0;
    if (importedCount > 0) {
        auto imported = makeGroup(kImportedGroupTitle, OVEQPresetType::imported);
        appendRows(*imported, importedCount, OVEQPresetType::imported);
        parentNodes->push_back(std::move(imported));
    }
}

// Keeps the user group although its header is all but invisible under this filter: the rows need a
// parent like any others, and outlineViewHeightOfRowByItem shrinks the header instead.
void OVPresetOutlineDataSource::reloadUserPresetNodes() {
    parentNodes.emplace();
    if (!equalizerVM) {
        return;
    }
    if (isExportMode) {
        parentNodes->push_back(makeExportNode());
    }
    if (const int64_t userCount = equalizerVM->presetCount(List::user); userCount > 0) {
        auto user = makeGroup(kUserGroupTitle, OVEQPresetType::user);
        appendRows(*user, userCount, OVEQPresetType::user);
        parentNodes->push_back(std::move(user));
    }
}

// Tags made here index the favourites lists, not the full ones. The third favourite has tag 2
// wherever it stands among all presets, so these nodes can only be read while the favourites
// filter is on.
void OVPresetOutlineDataSource::reloadFavoritePresetNodes() {
    parentNodes.emplace();
    if (!equalizerVM) {
        return;
    }
    if (isExportMode) {
        parentNodes->push_back(makeExportNode());
    }
    const int64_t factoryCount = isEditingOrExporting() ? equalizerVM->factoryFavouriteDisplayList()
                                                        : equalizerVM->presetCount(List::factoryFavourite);
    const int64_t importedCount =
        showsImportedPresets() ? equalizerVM->importedPresetCount(List::importedFavourite) : 0;
    // The order of the entries is the order of the groups on screen, the same as under the all
    // filter. configureSelectRow relies on it to find the last row.
    const struct {
        const char* title;
        OVEQPresetType type;
        int64_t count;
    } groups[] = {
        {kFactoryGroupTitle, OVEQPresetType::factory, factoryCount},
        {kUserGroupTitle, OVEQPresetType::user, equalizerVM->presetCount(List::userFavourite)},
        {kImportedGroupTitle, OVEQPresetType::imported, importedCount},
    };
    for (const auto& entry : groups) {
        if (entry.count > 0) {
            auto group = makeGroup(entry.title, entry.type);
            appendRows(*group, entry.count, entry.type);
            parentNodes->push_back(std::move(group));
        }
    }
}

// The reload comes first, so that the groups expanded are the new ones. Null stands for the root
// and true takes in everything below it. A group left closed here would offer the user no triangle
// to open it with.
void OVPresetOutlineDataSource::reloadAndExpand(ui::OutlineView& outlineView) {
    outlineView.reloadData();
    outlineView.expandItem(nullptr, true);
}

// The node's type picks the list, the filter picks its full or favourites form, and
// editedFactoryList picks between the two factory lists; it has no effect on user and imported
// rows. The tag is passed on without a range check, so the node must come from a tree built for
// the present filter and mode. Groups, the export node and the import row give null.
std::shared_ptr<OVEQPreset> OVPresetOutlineDataSource::presetForNode(const OVPresetNode& node,
                                                                     bool editedFactoryList) const {
    if (!equalizerVM || node.hasChildren() || node.isExportNode() || node.isImportRow() || !node.presetType) {
        return nullptr;
    }
    const bool favourites = presetListFilter == OVPresetListFilter::favorites;
    switch (*node.presetType) {
    case OVEQPresetType::factory:
    case OVEQPresetType::systemSpecific:
        if (editedFactoryList) {
            return favourites ? equalizerVM->factoryFavouriteAtIndex(node.tag)
                              : equalizerVM->factoryPresetAtIndex(node.tag);
        }
        return favourites ? equalizerVM->factoryFavouritePresets(node.tag) : equalizerVM->factoryPresets(node.tag);
    case OVEQPresetType::imported:
        return favourites ? equalizerVM->importedFavouritePresets(node.tag) : equalizerVM->importedPresets(node.tag);
    // Whatever is neither factory, device-specific nor imported is read from the user lists. The
    // reserved type does not get this far, since the import row has already returned null above.
    default:
        return favourites ? equalizerVM->userFavouritePresets(node.tag) : equalizerVM->userPresets(node.tag);
    }
}

// Reads the factory list that matches the current mode, the same one the rows were counted from.
std::shared_ptr<OVEQPreset> OVPresetOutlineDataSource::presetForNode(const OVPresetNode& node) const {
    return presetForNode(node, isEditingOrExporting());
}

// Reads the edited factory list whatever the mode is, because the identifiers are compared with
// those marked for export. Gives no value where the node has no preset.
std::optional<std::string> OVPresetOutlineDataSource::presetIdentifierForNode(const OVPresetNode& node) const {
    if (auto preset = presetForNode(node, true)) {
        return preset->presetIdentifier();
    }
    return std::nullopt;
}

// Decides both the height of the export node and whether it offers its buttons, so 0, as without a
// view model, gives the short and empty form.
int64_t OVPresetOutlineDataSource::exportablePresetCount() const {
    if (!equalizerVM) {
        return 0;
    }
    const bool edited = isEditingOrExporting();
    const bool imports = didShowImportPresets() == 0;
    switch (presetListFilter) {
    case OVPresetListFilter::user:
        return equalizerVM->presetCount(List::user);
    case OVPresetListFilter::favorites:
        return (edited ? equalizerVM->factoryFavouriteDisplayList()
                       : equalizerVM->presetCount(List::factoryFavourite)) +
               equalizerVM->presetCount(List::userFavourite) +
               (imports ? equalizerVM->importedPresetCount(List::importedFavourite) : 0);
    case OVPresetListFilter::all:
        break;
    }
    return (edited ? equalizerVM->factoryPresetDisplayList() : equalizerVM->presetCount(List::factory)) +
           equalizerVM->presetCount(List::user) + (imports ? equalizerVM->importedPresetCount(List::imported) : 0);
}

// The edit buttons carry a single number, so imported rows are numbered on from the user rows.
// With 3 user presets, the user row with tag 2 keeps 2 and the imported row with tag 2 gets 5.
// Factory rows are not shifted and can share a number with a user row, but they show the reset
// button where the others show delete.
int64_t OVPresetOutlineDataSource::editButtonTagForNode(const OVPresetNode& node) const {
    if (node.presetType != OVEQPresetType::imported || !equalizerVM) {
        return node.tag;
    }
    // The offset has to come from the list the filter shows. Under favourites, with 3 user presets
    // of which 1 is a favourite, the first imported row gets 1, not 3.
    const List users = presetListFilter == OVPresetListFilter::favorites ? List::userFavourite : List::user;
    return node.tag + equalizerVM->presetCount(users);
}

// Takes the plain factory counts, not the display lists, because only select rows use the result.
OVPresetOutlineDataSource::Counts OVPresetOutlineDataSource::listedCounts() const {
    Counts counts;
    if (!equalizerVM) {
        return counts;
    }
    switch (presetListFilter) {
    case OVPresetListFilter::all:
        counts.user = equalizerVM->presetCount(List::user);
        counts.imported = equalizerVM->importedPresetCount(List::imported);
        counts.factory = equalizerVM->presetCount(List::factory);
        break;
    case OVPresetListFilter::user:
        counts.user = equalizerVM->presetCount(List::user);
        break;
    case OVPresetListFilter::favorites:
        counts.user = equalizerVM->presetCount(List::userFavourite);
        counts.imported = equalizerVM->importedPresetCount(List::importedFavourite);
        counts.factory = equalizerVM->presetCount(List::factoryFavourite);
        break;
    }
    return counts;
}

// Null when there is no settings store, no preset store or no active preset; the callers then mark
// no row. The settings store is held in a local for the whole call, since activePreset gets a
// reference to it.
std::shared_ptr<OVEQPreset> OVPresetOutlineDataSource::activePreset() const {
    const std::shared_ptr<OVSettingsStore> store = services_.currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    return presets ? presets->activePreset(*store) : nullptr;
}

// The order of the tests matters. The export node and the import row have no children either, so
// they must be recognised before the mode is looked at, or they would get a preset cell. If both
// flags are set, edit mode wins.
OVPresetOutlineDataSource::CellKind OVPresetOutlineDataSource::cellKindForNode(const OVPresetNode& node) const {
    if (node.isExportNode()) {
        return CellKind::exportNode;
    }
    if (node.hasChildren()) {
        return CellKind::group;
    }
    if (node.isImportRow()) {
        return CellKind::importRow;
    }
    if (isEditMode) {
        return CellKind::edit;
    }
    return isExportMode ? CellKind::exportRow : CellKind::select;
}

// Select leaves the switch and shares the final return, so there is an identifier for any value. A
// new kind needs a case here and a configure call in outlineViewViewForTableColumn.
const char* OVPresetOutlineDataSource::identifierForCellKind(CellKind kind) {
    switch (kind) {
    case CellKind::exportNode:
        return OVExportCell::kIdentifier;
    case CellKind::group:
        return OVPresetNode::kParentNodeIdentifier;
    case CellKind::importRow:
        return OVImportPresetsTableCellView::kIdentifier;
    case CellKind::edit:
        return OVPresetEditTableCellView::kIdentifier;
    case CellKind::exportRow:
        return OVPresetExportCell::kIdentifier;
    case CellKind::select:
        break;
    }
    return kSelectRowIdentifier;
}

// Covers each identifier that identifierForCellKind can return. The two have to stay in step, or
// makeViewWithIdentifier is asked for a cell that nothing here knows how to build.
void OVPresetOutlineDataSource::registerCellFactories(ui::OutlineView& outlineView) {
    outlineView.registerViewFactory(OVExportCell::kIdentifier, [] { return OVExportCell::makeCell(); });
    outlineView.registerViewFactory(OVPresetNode::kParentNodeIdentifier, makeGroupCell);
    outlineView.registerViewFactory(OVImportPresetsTableCellView::kIdentifier,
                                    [] { return OVImportPresetsTableCellView::makeCell(); });
    outlineView.registerViewFactory(OVPresetEditTableCellView::kIdentifier,
                                    [] { return OVPresetEditTableCellView::makeCell(); });
    outlineView.registerViewFactory(OVPresetExportCell::kIdentifier, [] { return OVPresetExportCell::makeCell(); });
    outlineView.registerViewFactory(kSelectRowIdentifier, makeSelectCell);
}

// The cast is unchecked. It holds because the items the outline hands back are those
// outlineViewChild gave it, and these are all OVPresetNode objects. A null item stays null.
std::shared_ptr<OVPresetNode> OVPresetOutlineDataSource::nodeForItem(const Item& item) {
    return std::static_pointer_cast<OVPresetNode>(item);
}

// A negative row is the outline's way of saying no row, so the result can be null and callers must
// test it.
std::shared_ptr<OVPresetNode> OVPresetOutlineDataSource::nodeAtRow(ui::OutlineView& outlineView, int row) {
    if (row < 0) {
        return nullptr;
    }
    return nodeForItem(outlineView.itemAtRow(row));
}

// A null item stands for the root, whose children are the export node and the groups. Before the
// first rebuild parentNodes holds no value and the outline is simply empty.
int OVPresetOutlineDataSource::outlineViewNumberOfChildrenOfItem(ui::OutlineView&, const Item& item) {
    if (!item) {
        return parentNodes ? static_cast<int>(parentNodes->size()) : 0;
    }
    return static_cast<int>(nodeForItem(item)->presetNodes.size());
}

// An index out of range, or a call before the first rebuild, gives null. The returned item shares
// ownership of its node, so an item the outline still holds outlives the replacement of
// parentNodes.
OVPresetOutlineDataSource::Item OVPresetOutlineDataSource::outlineViewChild(ui::OutlineView&, int index,
                                                                            const Item& item) {
    const std::vector<std::shared_ptr<OVPresetNode>>* nodes = nullptr;
    if (!item) {
        nodes = parentNodes ? &*parentNodes : nullptr;
    } else {
        nodes = &nodeForItem(item)->presetNodes;
    }
    if (!nodes || index < 0 || index >= static_cast<int>(nodes->size())) {
        return nullptr;
    }
    return (*nodes)[index];
}

bool OVPresetOutlineDataSource::outlineViewIsItemExpandable(ui::OutlineView&, const Item& item) {
    return item && nodeForItem(item)->hasChildren();
}

// The same test as for expandable items, so the headers and nothing else count as group rows. The
// export node is at the top level too but has no children.
bool OVPresetOutlineDataSource::outlineViewIsGroupItem(ui::OutlineView&, const Item& item) {
    return item && nodeForItem(item)->hasChildren();
}

// The import row passes this test, so whoever handles the selection must expect a node for which
// presetForNode returns null.
bool OVPresetOutlineDataSource::outlineViewShouldSelectItem(ui::OutlineView&, const Item& item) {
    if (!item) {
        return false;
    }
    const auto node = nodeForItem(item);
    return !node->hasChildren() && !node->isExportNode();
}

// The export node tests the same count as configureExportNode, which keeps the height in step with
// the form the cell takes. As the count can change without a new tree, the height has to be asked
// for again when it does.
std::optional<double> OVPresetOutlineDataSource::outlineViewHeightOfRowByItem(ui::OutlineView&, const Item& item) {
    if (!item) {
        return kRowHeight;
    }
    const auto node = nodeForItem(item);
    if (node->isExportNode()) {
        return exportablePresetCount() > 0 ? kExportNodeHeight : kEmptyExportNodeHeight;
    }
    if (presetListFilter == OVPresetListFilter::user && node->hasChildren()) {
        return kHiddenHeaderHeight;
    }
    return kRowHeight;
}

// The cells bring their own state colours, so the row view behind them paints no background.
std::shared_ptr<ui::TableRowView> OVPresetOutlineDataSource::outlineViewRowViewForItem(ui::OutlineView&, const Item&) {
    auto row = std::make_shared<OVCustomRowView>();
    row->drawsBackground = false;
    return row;
}

// One cell kind picks both the identifier and the configure function, so each function gets the
// class it expects.
std::shared_ptr<ui::View> OVPresetOutlineDataSource::outlineViewViewForTableColumn(ui::OutlineView& outlineView,
                                                                                   ui::TableColumn*, const Item& item) {
    if (!item) {
        return nullptr;
    }
    const auto node = nodeForItem(item);
    const CellKind kind = cellKindForNode(*node);
    // The cell may be a used one that last showed another row. The configure functions therefore
    // have to set a property in both directions, not only when it differs from a fresh cell.
    std::shared_ptr<ui::View> view = outlineView.makeViewWithIdentifier(identifierForCellKind(kind), this);
    if (!view) {
        return nullptr;
    }
    switch (kind) {
    case CellKind::exportNode:
        configureExportNode(*view);
        break;
    case CellKind::group:
        configureGroupRow(*view, *node);
        break;
    case CellKind::importRow:
        configureImportRow(*view);
        break;
    case CellKind::edit:
        configureEditRow(*view, *node);
        break;
    case CellKind::exportRow:
        configureExportRow(*view, *node);
        break;
    case CellKind::select:
        configureSelectRow(*view, *node);
        break;
    }
    return view;
}

bool OVPresetOutlineDataSource::outlineViewShouldShowOutlineCellForItem(ui::OutlineView&, const Item&) {
    return false;
}

// Refusing keeps the groups as open as reloadAndExpand left them, which matters because no outline
// cell is shown to reopen them.
bool OVPresetOutlineDataSource::outlineViewShouldCollapseItem(ui::OutlineView&, const Item&) {
    return false;
}

// Only passes the event on; with no callback set, a change of selection does nothing here.
void OVPresetOutlineDataSource::outlineViewSelectionDidChange(const Notification& notification) {
    if (selectionDidChange) {
        selectionDidChange(notification);
    }
}

void OVPresetOutlineDataSource::configureExportNode(ui::View& view) const {
    auto* cell = dynamic_cast<OVExportCell*>(&view);
    if (!cell) {
        return;
    }
    // Set before the early return, so that the empty form of the cell has its delegate too.
    cell->setDelegate(exportCellDelegate);
    const int64_t count = exportablePresetCount();
    if (count <= 0) {
        cell->setUpEmptyView();
        return;
    }
    cell->setUpView();
    // Compares numbers only: with 5 exportable presets, 5 marked ones turn the box on and 4 turn
    // it off. This holds as long as presetIdentifiersForExport has no duplicates and no
    // identifiers that are no longer listed. The return above keeps 0 marked out of 0 from reading
    // as all selected.
    cell->selectAllButton->setState(static_cast<int64_t>(presetIdentifiersForExport.size()) == count
                                        ? ui::kControlStateValueOn
                                        : ui::kControlStateValueOff);
    cell->exportButton->setEnabled(!presetIdentifiersForExport.empty());
}

void OVPresetOutlineDataSource::configureGroupRow(ui::View& view, const OVPresetNode& node) const {
    auto* cell = dynamic_cast<OVGroupRowView*>(&view);
    if (!cell) {
        return;
    }
    if (cell->horizontalSeparator) {
        cell->horizontalSeparator->setLineColor(ui::Color::clear());
    }
    // The newer systems' look: the outline's own background shows through.
    cell->drawsBackground = false;
    if (cell->titleFieldLeadingConstraint) {
        cell->titleFieldLeadingConstraint->setConstant(0);
    }
    // Groups cannot be collapsed, so a button for it would do nothing.
    if (cell->collapseButton) {
        cell->collapseButton->setHidden(true);
    }
    if (cell->titleField) {
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(13);
        attributes.foregroundColor = rgb256(255, 255, 255, 0.35);
        attributes.paragraphStyle = truncatingTail();
        cell->titleField->setAttributedStringValue(
            ui::AttributedString(localized(node.presetName.value_or("")), attributes));
    }
    cell->setNeedsDisplay(true);
}

// Does not go through configurePresetRowLook: the row has no preset, and what it shows is its
// button's title and image.
void OVPresetOutlineDataSource::configureImportRow(ui::View& view) const {
    auto* cell = dynamic_cast<OVImportPresetsTableCellView*>(&view);
    if (!cell) {
        return;
    }
    cell->setState(OVRowViewState::ovRowViewStateNormal);
    if (std::shared_ptr<OVImportButton> button = cell->cellButton()) {
        button->cornerRadius = 4;
        button->offset = 10;
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(13);
        attributes.foregroundColor = rgb256(195, 201, 211);
        attributes.paragraphStyle = truncatingTail();
        attributes.baselineOffset = -5;
        button->setAttributedTitle(ui::AttributedString(localized(kImportRowTitle), attributes));
        button->setImage(ui::Image::named(kImportRowImageName));
    }
    // Stands outside the test for the button, so the cell gets its delegate either way.
    cell->setDelegate(importPresetsDelegate);
    cell->setNeedsDisplay(true);
}

namespace {

// The parts every preset row sets alike, whatever its mode.
void configurePresetRowLook(OVCustomTableCellView& cell) {
    // Puts a reused cell back to normal, so callers must mark the active row after this call, not
    // before it.
    cell.setState(OVRowViewState::ovRowViewStateNormal);
    cell.defaultImageName = OVPresetOutlineDataSource::kDefaultImageName;
    cell.normalStateColor = ui::Color::clear();
    cell.activeStateColor = ui::Color::clear();
    cell.highlightStateColor = kHighlightColor;
    if (cell.horizontalSeparator) {
        cell.horizontalSeparator->setLineColor(ui::Color::clear());
    }
    cell.cornerRadius = 8;
}

} // namespace

// Const covers the data source only; the node is taken as non-const because its favourite flag is
// written here. If the lookup fails, the row stays in place with an empty name and is marked
// neither active nor favourite.
void OVPresetOutlineDataSource::configureSelectRow(ui::View& view, OVPresetNode& node) const {
    auto* cell = dynamic_cast<OVCustomTableCellView*>(&view);
    if (!cell) {
        return;
    }
    // Passes false to read the plain factory list, which is the one select mode counted its tags
    // from.
    const std::shared_ptr<OVEQPreset> preset = presetForNode(node, false);
    const std::string name = preset ? preset->presetName() : std::string();
    cell->setState(OVRowViewState::ovRowViewStateNormal);
    // Cleared first because a reused cell may still name a factory preset's image. User and
    // imported rows leave it unset and have only the default image name.
    cell->imageName.reset();
    if (node.isFactoryRow() && preset) {
        // The image is named after the preset, in the same letter case, with one exception: "Bass
        // Boost" uses "bass boost preset".
        cell->imageName = name == kBassBoostName ? std::string(kBassBoostImageName) : name;
    }
    configurePresetRowLook(*cell);
    if (cell->imageViewLeadingConstraint) {
        cell->imageViewLeadingConstraint->setConstant(8);
    }
    if (cell->imageViewHeightConstraint) {
        cell->imageViewHeightConstraint->setConstant(20);
    }
    if (cell->imageViewWidthConstraint) {
        cell->imageViewWidthConstraint->setConstant(17);
    }
    const bool favourite = preset && preset->isfavorite();
    // The node keeps the flag the row shows; it is refreshed with every view.
    node.isFavorited = favourite;
    if (cell->favoriteButton) {
        cell->favoriteButton->setState(favourite ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    }
    cell->setFavoriteImage(favourite);
    if (cell->textField()) {
        ui::TextAttributes attributes;
        attributes.font = ui::Font::systemFont(13);
        attributes.paragraphStyle = truncatingTail();
        cell->textField()->setAttributedStringValue(ui::AttributedString(localized(name), attributes));
    }
    const std::shared_ptr<OVEQPreset> active = activePreset();
    // Compared by identifier, not by pointer, since the active preset comes from the preset store
    // and the row's from the view model, and these need not be the same object.
    if (preset && active && active->presetIdentifier() == preset->presetIdentifier()) {
        cell->setState(OVRowViewState::ovRowViewStateActive);
    }
    const Counts counts = listedCounts();
    bool last = false;
    // The last row lies in the last group that has any, in the order factory, user, imported. With
    // 20 factory, 3 user and no imported presets it is the user row with tag 2. The type is tested
    // as well, because the factory row with tag 2 has the same number.
    if (counts.user == 0 && counts.imported == 0) {
        last = node.isFactoryRow() && node.tag == counts.factory - 1;
    } else if (counts.imported == 0) {
        last = node.presetType == OVEQPresetType::user && node.tag == counts.user - 1;
    } else {
        last = node.presetType == OVEQPresetType::imported && node.tag == counts.imported - 1;
    }
    // Written for each row, true or false, so a reused cell does not keep the hidden separator of
    // a former last row.
    cell->shouldHideSeparator = last;
    if (node.presetType == OVEQPresetType::imported) {
        // Hidden at once, so that they do not show before the reveal; faded back in from wherever they are.
        if (animate) {
            cell->setAlphaValue(0.0);
        } else {
            cell->animator().setAlphaValue(1.0);
        }
    } else {
        // A reused cell may have been left at alpha 0 by an imported row, and a factory or user
        // row would then be invisible.
        cell->setAlphaValue(1.0);
    }
    // Colours, radius and image name are assigned as plain members, so the redraw is asked for
    // once, after the last of them.
    cell->setNeedsDisplay(true);
}

void OVPresetOutlineDataSource::configureExportRow(ui::View& view, const OVPresetNode& node) const {
    auto* cell = dynamic_cast<OVPresetExportCell*>(&view);
    if (!cell) {
        return;
    }
    // Follows the mode, so an export row reads the edited factory list its tag was counted for.
    const std::shared_ptr<OVEQPreset> preset = presetForNode(node);
    const std::string name = preset ? preset->presetName() : std::string();
    if (cell->textField()) {
        cell->textField()->setFont(OVFont::eqPresetButton());
        cell->textField()->setTextColor(kRowTextColor);
        cell->textField()->setStringValue(localized(name));
    }
    // Unlike in select mode, an image name is set for each type, and factory names are lowercased:
    // "Jazz" would become "jazz". The "Bass Boost" exception applies to plain factory rows but not
    // to the device's own presets.
    if (node.presetType == OVEQPresetType::factory) {
        cell->imageName = name == kBassBoostName ? std::string(kBassBoostImageName) : lowerCased(name);
    } else if (node.presetType == OVEQPresetType::systemSpecific) {
        cell->imageName = lowerCased(name);
    } else {
        cell->imageName = std::string(kDefaultImageName);
    }
    configurePresetRowLook(*cell);
    cell->setDelegate(presetExportCellDelegate);
    // The position within the row's own list, without the shift that edit buttons get. Numbers
    // therefore repeat between groups, and the index alone does not tell which preset is meant.
    cell->presetIndex = node.tag;
    if (cell->selectionCheckButton) {
        const std::optional<std::string> identifier = presetIdentifierForNode(node);
        // Marks are kept as identifiers, not rows, so they still match after the tree is rebuilt.
        // A row whose preset cannot be found counts as unmarked.
        const bool marked =
            identifier && std::find(presetIdentifiersForExport.begin(), presetIdentifiersForExport.end(),
                                    *identifier) != presetIdentifiersForExport.end();
        cell->selectionCheckButton->setState(marked ? ui::kControlStateValueOn : ui::kControlStateValueOff);
    }
    cell->setNeedsDisplay(true);
}

// Resets text, colour, buttons and state in full, then applies what the active row and the factory
// rows need on top.
void OVPresetOutlineDataSource::configureEditRow(ui::View& view, const OVPresetNode& node) const {
    auto* cell = dynamic_cast<OVPresetEditTableCellView*>(&view);
    if (!cell) {
        return;
    }
    const std::shared_ptr<OVEQPreset> preset = presetForNode(node);
    const std::string name = preset ? preset->presetName() : std::string();
    if (cell->textField()) {
        cell->textField()->setFont(OVFont::eqPresetButton());
        cell->textField()->setTextColor(kRowTextColor);
        cell->textField()->setStringValue(localized(name));
        // A reused row may come back from a rename.
        cell->textField()->setEditable(false);
    }
    configurePresetRowLook(*cell);
    const int64_t tag = editButtonTagForNode(node);
    // The button pointers are borrowed from the cell for this loop only, and null entries are
    // skipped. All four get the same tag, target and their own action, so the tag leads back to
    // the row whichever button is pressed.
    const struct {
        ui::Button* button;
        const ui::Action* action;
    } buttons[] = {
        {cell->applyButton.get(), &editCellActions.applyAction},
        {cell->cancelButton.get(), &editCellActions.cancelAction},
        {cell->resetButton.get(), &editCellActions.resetAction},
        {cell->deleteButton.get(), &editCellActions.deleteAction},
    };
    for (const auto& entry : buttons) {
        if (entry.button) {
            entry.button->setTag(static_cast<int>(tag));
            entry.button->setTarget(editCellActions.target);
            entry.button->setAction(*entry.action);
        }
    }
    const std::shared_ptr<OVEQPreset> active = activePreset();
    if (preset && active && active->presetIdentifier() == preset->presetIdentifier()) {
        if (cell->textField()) {
            // Has to follow the general text colour set above, which would otherwise overwrite it.
            cell->textField()->setTextColor(kActiveRowTextColor);
        }
        cell->setState(OVRowViewState::ovRowViewStateActive);
    }
    // Factory presets, the device's own included, can only be put back, never deleted or renamed.
    const bool factory = node.isFactoryRow();
    if (cell->resetButton) {
        cell->resetButton->setHidden(!factory);
    }
    if (cell->deleteButton) {
        cell->deleteButton->setHidden(factory);
    }
    // Apply and cancel start hidden, to match the text field being made read-only above; a reused
    // cell could otherwise come back half way through a rename.
    if (cell->applyButton) {
        cell->applyButton->setHidden(true);
    }
    if (cell->cancelButton) {
        cell->cancelButton->setHidden(true);
    }
    cell->setNeedsDisplay(true);
}
