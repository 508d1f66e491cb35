/*
 * Builds the columns of the radio source and decides which kind of column can list an item's
 * children. That decision is made in columnKind: makeColumn creates and sizes a column by it, and
 * canReuseColumn holds an existing column against it. Members set in services_ take the place of
 * the shared store and the built-in columns. Column numbers and the station column's width are
 * worked out from the columns held at that moment, so both are settled before the new column joins
 * them.
 */
#include "app/browser/OVRadioBrowser.h"

#include "app/browser/OVRadioBrowserRootColumn.h"
#include "app/browser/OVRadioColumn.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioStationColumn.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountry.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

namespace {

using Kind = OVRadioBrowser::ColumnKind;

Kind kindOfRootItem(const OVRadioLibraryRootItem& root) {
    // Tested before the type, so the sign-in entry is plain whatever type it carries.
    if (root.isLoginEntry()) {
        return Kind::plain;
    }
    return radioLibraryRootItemTypeListsStations(root.type()) ? Kind::station : Kind::radio;
}

Kind kindOfCollection(const RadioCollection& collection) {
    return OVRadioLibraryVM::listsStations(collection) ? Kind::station : Kind::radio;
}

// The kind is read from the column's class, so a column from a factory in services_ that is
// neither of the two classes counts as plain.
Kind kindOfColumn(OVMusicLibraryColumn& column) {
    if (dynamic_cast<OVRadioStationColumn*>(&column)) {
        return Kind::station;
    }
    return dynamic_cast<OVRadioColumn*>(&column) ? Kind::radio : Kind::plain;
}

} // namespace

OVRadioBrowser::OVRadioBrowser(Services services) : services_(std::move(services)) {}

OVRadioBrowser::~OVRadioBrowser() = default;

// A null item fails each cast and ends up plain.
OVRadioBrowser::ColumnKind OVRadioBrowser::columnKind(const OVLibraryItem& item) {
    if (auto root = std::dynamic_pointer_cast<OVRadioLibraryRootItem>(item)) {
        return kindOfRootItem(*root);
    }
    if (auto collection = std::dynamic_pointer_cast<RadioCollection>(item)) {
        return kindOfCollection(*collection);
    }
    if (std::dynamic_pointer_cast<RadiolineCountry>(item)) {
        return Kind::station;
    }
    return Kind::plain;
}

std::shared_ptr<OVRadioBrowserRootColumn> OVRadioBrowser::rootColumn() const {
    return columns().empty() ? nullptr : std::dynamic_pointer_cast<OVRadioBrowserRootColumn>(columns().front());
}

std::shared_ptr<OVRadioLibraryVM> OVRadioBrowser::radioLibraryVM() const {
    return std::dynamic_pointer_cast<OVRadioLibraryVM>(libraryVM());
}

// ---- The browser's operations.

std::shared_ptr<OVMusicLibraryVM> OVRadioBrowser::makeLibraryVM() {
    return std::make_shared<OVRadioLibraryVM>(services_.store ? *services_.store : OVRadioLibraryVM::sharedStore());
}

OVMusicBrowser::Column OVRadioBrowser::makeRootColumn() {
    auto column = std::make_shared<OVRadioBrowserRootColumn>();
    column->owner = client();
    column->columnNumber = 0;
    column->columnWidth = static_cast<float>(kRootColumnWidth);
    column->maxColumnWidth = column->columnWidth;
    // The column gets a weak reference and so does not keep the browser alive. shared_from_this()
    // needs a browser already owned by a shared_ptr, so this cannot run from the constructor.
    column->delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(shared_from_this());
    // The section asks the same question of the account as the view model does.
    if (services_.store && services_.store->isRadioServiceEnabled) {
        column->isRadioServiceEnabled = services_.store->isRadioServiceEnabled;
    }
    return column;
}

OVMusicBrowser::Column OVRadioBrowser::makeColumnOfKind(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::station:
        if (services_.makeStationColumn) {
            return services_.makeStationColumn();
        }
        // The built-in column gets its width here and again in makeColumn; one from a factory gets
        // it only there.
        return OVRadioStationColumn::make(stationColumnWidth());
    case ColumnKind::radio:
        return services_.makeRadioColumn ? services_.makeRadioColumn() : OVRadioColumn::make();
    case ColumnKind::plain:
        break;
    }
    return std::make_shared<OVMusicLibraryColumn>();
}

OVMusicBrowser::Column OVRadioBrowser::makeColumn(const OVLibraryItem& item) {
    const ColumnKind kind = columnKind(item);
    Column column = makeColumnOfKind(kind);
    // A factory may return null, which is passed on as no column.
    if (!column) {
        return nullptr;
    }
    switch (kind) {
    case ColumnKind::station:
        column->maxColumnWidth = static_cast<float>(stationColumnWidth());
        break;
    case ColumnKind::radio:
        column->maxColumnWidth = static_cast<float>(kRadioColumnWidth);
        break;
    case ColumnKind::plain:
        column->maxColumnWidth = 0;
        break;
    }
    column->parent = item;
    column->sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
    // The root column is number 0, so with it and one radio column on show the new column becomes
    // number 2.
    column->columnNumber = static_cast<int64_t>(columns().size());
    column->columnWidth = column->maxColumnWidth;
    column->delegate = std::weak_ptr<OVMusicLibraryColumnDelegate>(shared_from_this());
    column->actionSource = std::dynamic_pointer_cast<OVMusicColumnActionSource>(libraryVM());
    return column;
}

// The station column reaches the window's right edge. The browser view's own frame is no measure of that until the
// first layout pass, so the window's width less the source column is preferred when the browser is shown.
double OVRadioBrowser::stationColumnWidth() const {
    if (std::optional<double> width = remainingWidth(columns().size())) {
        return *width;
    }
    auto host = client();
    std::shared_ptr<ui::View> view = host ? host->browserView() : nullptr;
    // Without a client or a view there is nothing to measure, and the width is 0.
    if (!view) {
        return 0;
    }
    double others = 0;
    for (const Column& column : columns()) {
        // Column 0, the source column, is not subtracted. In a view 900 wide with one radio column
        // of 200 on show, 700 is left; with two of them, 500.
        if (column->columnNumber >= 1) {
            others += column->columnWidth;
        }
    }
    return view->frame().size.width - others;
}

std::optional<std::string> OVRadioBrowser::columnKey(const OVLibraryItem& item) {
    // Root entries are tested first because their key is itemIdentifier(), which may be absent,
    // and not identifier().
    if (auto root = std::dynamic_pointer_cast<OVRadioLibraryRootItem>(item)) {
        return root->itemIdentifier();
    }
    return item ? std::optional<std::string>(item->identifier()) : std::nullopt;
}

bool OVRadioBrowser::shouldSelectItem(const OVLibraryItem& item) {
    const std::optional<std::string> key = columnKey(item);
    // An item without a key can be selected; only the sign-in entry's key is turned down.
    if (!key || *key != OVRadioLibraryRootItem::kLoginIdentifier) {
        return true;
    }
    fnd::NotificationCenter::defaultCenter().post(kDidSelectUnsupportedRadioNotification);
    return false;
}

// A column of the other kind would show the entry's children in the wrong rows (collections as stations, stations
// as choices), so a column stays only when it is of the kind the item needs, whatever the entry's type.
bool OVRadioBrowser::canReuseColumn(OVMusicLibraryColumn& column, const OVLibraryItem& item) {
    // Only root entries and collections are checked for the kind; for other items the column
    // stays.
    if (!std::dynamic_pointer_cast<OVRadioLibraryRootItem>(item) && !std::dynamic_pointer_cast<RadioCollection>(item)) {
        return true;
    }
    const ColumnKind wanted = columnKind(item);
    // An item that needs a plain column accepts whatever is there. An entry that lists stations,
    // with a radio column to its right, gives false, and that column is not kept.
    return wanted == ColumnKind::plain || kindOfColumn(column) == wanted;
}

void OVRadioBrowser::selectRoot(const std::string& identifier, const OVLibraryItem& item) {
    auto root = rootColumn();
    if (!root) {
        return;
    }
    if (item) {
        // The item is set before the entry is selected, so the browser already holds it when the
        // selection reaches it.
        setSelectedItem(item);
    }
    if (root->outlineView) {
        // selectEntry works through the outline's own selection, so selecting is switched on
        // first.
        root->outlineView->setSelectable(true);
    }
    root->selectEntry(identifier);
}
