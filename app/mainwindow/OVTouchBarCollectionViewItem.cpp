/*
 * Repaints a strip button whenever its selection changes. Selecting leads to updateBezel(), which
 * colours the bezel, passes on the selected flag and then has updateSelectionAppearance() restyle
 * the title. Both steps read the selection and the equalizer flag, so the button, its title and
 * that flag should be in place before setSelected() is called.
 */
#include "app/mainwindow/OVTouchBarCollectionViewItem.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVThemeColor.h"
#include "app/mainwindow/OVCustomTouchBarButton.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextAttributes.h"

OVTouchBarCollectionViewItem::OVTouchBarCollectionViewItem() = default;

void OVTouchBarCollectionViewItem::setSelected(bool selected) {
    // The base class stores the flag first, because updateBezel() reads it back through
    // isSelected().
    ui::CollectionViewItem::setSelected(selected);
    updateBezel();
}

void OVTouchBarCollectionViewItem::updateBezel() {
    if (!button_) {
        return;
    }
    if (isSelected()) {
        button_->setBezelColor(isEqualizerItem_ ? OVThemeColor::touchBarSelected()
                                                : OVThemeColor::touchBarSelectedAlt());
    } else {
        button_->setBezelColor(OVThemeColor::touchBarButtonBezel());
    }
    button_->setButtonSelected(isSelected());
    updateSelectionAppearance();
}

void OVTouchBarCollectionViewItem::updateSelectionAppearance() {
    if (!button_) {
        return;
    }
    ui::TextAttributes attributes;
    if (!isSelected()) {
        attributes.foregroundColor = OVThemeColor::touchBarTitleOff();
    } else {
        attributes.foregroundColor = isEqualizerItem_ ? OVThemeColor::touchBarTitle() : OVThemeColor::touchBarTitleOn();
    }
    attributes.font = OVFont::defaultRegularFontWithSize(15);
    ui::ParagraphStyle paragraph;
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    paragraph.setAlignment(isEqualizerItem_ ? ui::TextAlignment::Center : ui::TextAlignment::Left);
    attributes.paragraphStyle = paragraph;
    // The text is taken from the button as it stands, so a title set later needs another call to
    // get this styling.
    button_->setAttributedTitle(ui::AttributedString(button_->title(), attributes));
}
