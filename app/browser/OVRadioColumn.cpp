/*
 * Builds the table column for countries and collections and fills its rows, with a logo where one
 * applies. The parent item steers both the choice of cell and the logo: under the tags list rows
 * share one named picture, elsewhere a logo may be loaded by address. Such a logo arrives through
 * a callback, which looks up the row again before it sets the image.
 */
#include "app/browser/OVRadioColumn.h"

#include "app/browser/OVRadioLibraryRootItem.h"
#include "app/browser/OVRadioLogoCache.h"
#include "app/controls/OVColumnTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVRoundedImageView.h"
#include "app/radio/RadioCollection.h"
#include "app/radio/RadiolineCountry.h"

#include "platform/ui/Image.h"

std::shared_ptr<OVRadioColumn> OVRadioColumn::make(double height) {
    auto column = std::make_shared<OVRadioColumn>();
    column->buildViews({.width = kWidth, .height = height, .columnIdentifier = "RadioColumn"});
    for (const char* identifier : {kRadioCellIdentifier, kTagCellIdentifier}) {
        const std::string name = identifier;
        // The factory outlives the loop, so it keeps its own copy of the name.
        column->tableView->registerViewFactory(name, [name] { return makeLogoRow(name, kWidth, kRowHeight); });
    }
    return column;
}

OVRadioColumn::OVRadioColumn() : OVItemTableColumn(OVMusicDataStoreType::OVMusicDataStoreTypeRadio, kWidth, kRowHeight) {}

OVRadioColumn::~OVRadioColumn() = default;

std::string OVRadioColumn::cellIdentifier() const {
    return underTagsList() ? kTagCellIdentifier : kRadioCellIdentifier;
}

void OVRadioColumn::fillRow(OVColumnTableCellView& cell, const OVLibraryItem& item) {
    // False for a missing parent too, so the collection branch below checks the parent separately.
    const bool underRoot = static_cast<bool>(std::dynamic_pointer_cast<OVRadioLibraryRootItem>(parent));
    auto* logo = dynamic_cast<OVRoundedImageView*>(cell.imageView().get());
    if (logo) {
        shapeLogo(*logo, underRoot);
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
    // Covers collections directly under a root entry, the tags list and records without a logo
    // address: nothing is loaded for them.
    if (address.empty()) {
        return;
    }
    // The row may show another entry by the time the logo comes.
    const std::string identifier = item->identifier();
    // Weak references, so a pending load does not keep a closed column or its cell alive.
    std::weak_ptr<ui::View> weakCell = cell.weak_from_this();
    std::weak_ptr<OVItemTableColumn> weakSelf = weak_from_this();
    OVRadioLogoCache::shared()->load(address, [weakCell, weakSelf, identifier](std::shared_ptr<ui::Image> image) {
        auto shown = std::dynamic_pointer_cast<OVColumnTableCellView>(weakCell.lock());
        auto self = weakSelf.lock();
        if (!image || !shown || !self || !shown->imageView() || !self->tableView) {
            return;
        }
        const int row = self->tableView->rowForView(shown.get());
        const OVLibraryItems& rows = self->dataContents();
        // The list may have become shorter since the request, so the row is checked against its
        // size before the identifiers are compared.
        if (row >= 0 && static_cast<size_t>(row) < rows.size() &&
            rows[static_cast<size_t>(row)]->identifier() == identifier) {
            shown->imageView()->setImage(image);
        }
    });
}
