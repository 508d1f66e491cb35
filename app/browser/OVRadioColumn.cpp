#include "app/browser/OVRadioColumn.h"

#include "app/browser/OVDragIdentifierArchive.h"
#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioLogoCache.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountry.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

namespace {

constexpr ui::Color kColumnBackground = ui::Color::rgb(0.13671875, 0.14453125, 0.16015625);
constexpr ui::Color kHeaderColor = ui::Color::rgb(0.44140625, 0.44140625, 0.4453125);
constexpr ui::Color kTextNormal = ui::Color::rgb(0.64453125, 0.64453125, 0.64453125);
constexpr ui::Color kTextSelected = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375);
constexpr double kHeaderHeight = 40;
constexpr double kLogo = 32;
constexpr const char* kColumnIdentifier = "RadioColumn";

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

std::shared_ptr<OVColumnTableCellView> makeRow(const std::string& identifier) {
    auto cell =
        std::make_shared<OVColumnTableCellView>(ui::Rect{0, 0, OVRadioColumn::kWidth, OVRadioColumn::kRowHeight});
    cell->setIdentifier(identifier);
    auto logo =
        std::make_shared<OVRoundedImageView>(ui::Rect{12, (OVRadioColumn::kRowHeight - kLogo) / 2, kLogo, kLogo});
    cell->addSubview(logo);
    cell->setImageView(logo);
    auto title = ui::TextField::labelWithString({});
    title->setFrame({12 + kLogo + 10, (OVRadioColumn::kRowHeight - 20) / 2, OVRadioColumn::kWidth - kLogo - 34, 20});
    title->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    title->setFont(OVFont::defaultRegularFontWithSize(14));
    cell->addSubview(title);
    cell->setTextField(title);
    cell->awakeFromNib();
    return cell;
}

} // namespace

std::shared_ptr<OVRadioColumn> OVRadioColumn::make(double height) {
    auto column = std::make_shared<OVRadioColumn>();
    auto content = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, height});
    column->headerTitle = ui::TextField::labelWithString({});
    column->headerTitle->setFrame({12, height - kHeaderHeight + 12, kWidth - 24, 16});
    column->headerTitle->setFont(OVFont::defaultLightFontWithSize(12));
    column->headerTitle->setTextColor(kHeaderColor);
    column->headerTitle->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    column->headerTitle->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    content->addSubview(column->headerTitle);

    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, kWidth, height - kHeaderHeight});
    scroll->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAppearance(ui::Appearance::kVibrantDark);
    scroll->setBackgroundColor(kColumnBackground);
    auto table = std::make_shared<OVCustomTableView>(ui::Rect{0, 0, kWidth, height - kHeaderHeight});
    auto tableColumn = std::make_shared<ui::TableColumn>(kColumnIdentifier);
    tableColumn->setWidth(kWidth);
    table->addTableColumn(tableColumn);
    for (const char* identifier : {kRadioCellIdentifier, kTagCellIdentifier}) {
        const std::string name = identifier;
        table->registerViewFactory(name, [name] { return makeRow(name); });
    }
    table->setAppearance(ui::Appearance::kVibrantDark);
    table->setBackgroundColor(kColumnBackground);
    table->setStyle(ui::TableView::Style::Plain);
    table->setAllowsMultipleSelection(false);
    table->setRowHeight(kRowHeight);
    table->setDataSource(column.get());
    table->setDelegate(column.get());
    scroll->setDocumentView(table);
    content->addSubview(scroll);

    column->columnContainerView = content;
    column->tableView = table;
    return column;
}

OVRadioColumn::OVRadioColumn() {
    sourceType = OVMusicDataStoreType::OVMusicDataStoreTypeRadio;
    columnWidth = static_cast<float>(kWidth);
    maxColumnWidth = static_cast<float>(kWidth);
}

OVRadioColumn::~OVRadioColumn() {
    unload();
}

ui::View* OVRadioColumn::focusView() {
    return tableView.get();
}

bool OVRadioColumn::underTagsList() const {
    return parent && parent->identifier() == kTagsPermalink;
}

void OVRadioColumn::showItems(const OVLibraryItems& items) {
    if (!tableView) {
        return;
    }
    tableView->setHidden(false);
    for (const auto& item : items) {
        if (item) {
            dataContents_.push_back(item);
        }
    }
    tableView->reloadData();
    updateHeaderTitle();
}

void OVRadioColumn::updateHeaderTitle() {
    if (!headerTitle) {
        return;
    }
    headerTitle->setStringValue(parent ? localized(kSelectPrefixKey) + parent->name() : std::string());
}

void OVRadioColumn::clear() {
    if (tableView) {
        tableView->setHidden(false);
    }
    dataContents_.clear();
    resetSelectionLook();
    if (tableView) {
        tableView->reloadData();
    }
    if (headerTitle) {
        headerTitle->setStringValue("");
    }
}

void OVRadioColumn::unload() {
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

int OVRadioColumn::numberOfRowsInTableView(ui::TableView&) {
    return static_cast<int>(dataContents_.size());
}

std::optional<double> OVRadioColumn::tableViewHeightOfRow(ui::TableView&, int) {
    return kRowHeight;
}

bool OVRadioColumn::tableViewShouldSelectRow(ui::TableView&, int row) {
    return row >= 0;
}

ui::DragOperation OVRadioColumn::tableViewValidateDrop(ui::TableView&, ui::DraggingInfo&, int,
                                                       ui::TableViewDropOperation) {
    return ui::kDragOperationNone;
}

std::shared_ptr<ui::View> OVRadioColumn::tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*, int row) {
    if (row < 0 || static_cast<size_t>(row) >= dataContents_.size()) {
        return nullptr;
    }
    auto cell = std::dynamic_pointer_cast<OVColumnTableCellView>(
        table.makeViewWithIdentifier(underTagsList() ? kTagCellIdentifier : kRadioCellIdentifier, this));
    if (cell) {
        fillCell(*cell, row);
    }
    return cell;
}

void OVRadioColumn::fillCell(OVColumnTableCellView& cell, int row) {
    cell.state = selectedIndices_.contains(static_cast<size_t>(row)) ? OVRowViewState::ovRowViewStateActive
                                                                     : OVRowViewState::ovRowViewStateNormal;
    cell.bgColor = kColumnBackground;
    cell.textNormalColor = kTextNormal;
    cell.textSelectionColor = kTextSelected;
    const auto& item = dataContents_[static_cast<size_t>(row)];
    const bool underRoot = static_cast<bool>(std::dynamic_pointer_cast<OVRadioLibraryRootItem>(parent));
    auto* logo = dynamic_cast<OVRoundedImageView*>(cell.imageView().get());
    if (logo) {
        logo->setCornerRadius(underRoot ? logo->frame().size.width / 2 : underTagsList() ? 0 : 3);
        logo->setImage(ui::Image::named(kPlaceholderImage));
        logo->setNeedsDisplay(true);
    }
    if (cell.textField()) {
        cell.textField()->setStringValue(item->name());
    }
    std::string address;
    if (auto country = std::dynamic_pointer_cast<RadiolineCountry>(item)) {
        address = country->logo();
    } else if (auto collection = std::dynamic_pointer_cast<RadioCollection>(item); collection && parent && !underRoot) {
        if (underTagsList()) {
            if (logo) {
                logo->setImage(ui::Image::named(kTagsImage));
            }
        } else {
            address = collection->logo();
        }
    }
    if (!address.empty()) {
        // The row may show another entry by the time the logo comes.
        const std::string identifier = item->identifier();
        std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
        std::weak_ptr<OVRadioColumn> weakSelf = weak_from_this();
        OVRadioLogoCache::shared()->load(address, [weakCell, weakSelf, identifier](std::shared_ptr<ui::Image> image) {
            auto shown = std::dynamic_pointer_cast<OVColumnTableCellView>(weakCell.lock());
            auto self = weakSelf.lock();
            if (!image || !shown || !self || !shown->imageView() || !self->tableView) {
                return;
            }
            const int row = self->tableView->rowForView(shown.get());
            if (row >= 0 && static_cast<size_t>(row) < self->dataContents_.size() &&
                self->dataContents_[static_cast<size_t>(row)]->identifier() == identifier) {
                shown->imageView()->setImage(image);
            }
        });
    }
    cell.setNeedsDisplay(true);
}

void OVRadioColumn::resetSelectionLook() {
    for (size_t row : selectedIndices_) {
        if (tableView) {
            if (auto* cell =
                    dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, static_cast<int>(row), false))) {
                cell->state = OVRowViewState::ovRowViewStateNormal;
                cell->setNeedsDisplay(true);
            }
        }
    }
    selectedIndices_ = ui::IndexSet();
}

void OVRadioColumn::tableViewSelectionDidChange(const ui::TableViewDelegate::Notification&) {
    if (!tableView) {
        return;
    }
    const int row = tableView->selectedRow();
    if (row < 0 || static_cast<size_t>(row) >= dataContents_.size()) {
        return;
    }
    const OVLibraryItem item = dataContents_[static_cast<size_t>(row)];
    auto browser = delegate.lock();
    if (browser) {
        browser->didSelectItem(item, *this);
    }
    resetSelectionLook();
    if (auto* cell = dynamic_cast<OVColumnTableCellView*>(tableView->viewAtColumn(0, row, true))) {
        cell->state = OVRowViewState::ovRowViewStateActive;
        cell->setNeedsDisplay(true);
    }
    selectedIndices_.add(static_cast<size_t>(row));
    if (browser) {
        browser->loadItemContents(item, *this);
    }
}

bool OVRadioColumn::tableViewWriteRowsWithIndexes(ui::TableView&, const ui::IndexSet& rows,
                                                  ui::Pasteboard& pasteboard) {
    std::vector<std::string> identifiers;
    for (size_t row : rows) {
        if (row < dataContents_.size()) {
            identifiers.push_back(dataContents_[row]->identifier());
        }
    }
    auto archive = OVDragIdentifierArchive::write(identifiers);
    if (!archive) {
        return false;
    }
    pasteboard.declareTypes({kCustomType});
    return pasteboard.setData(std::move(*archive), kCustomType);
}
