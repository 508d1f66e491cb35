/*
 * Builds the header above the song list and repaints it from the contents handed in. make lays out
 * the views, setupView gives them their fixed look, and updateHeader and refreshHeader both run
 * through update, which sets texts and visibility and then asks for the total play time. That
 * answer may come later, so durationRequest_ ties it to the contents it was asked for. Setting a
 * label's plain text is followed by styleHeaderLabels in the update paths, because the look is
 * part of the attributed text. The views are checked for null before use outside make.
 */
#include "app/browser/OVMusicListHeader.h"

#include "app/controls/OVFont.h"
#include "app/core/SystemInformation.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParagraphStyle.h"

#include <utility>

namespace {

// Platform versions from this one on call the Music library "Music".
constexpr int64_t kMusicTitleVersionCode = 1014;

constexpr double kMargin = 20;
constexpr double kButtonHeight = 24;
constexpr double kPlayAllWidth = 80;
constexpr double kAddSongsWidth = 80;
constexpr double kSortPopUpWidth = 120;

// The key doubles as the fallback, so a text without a translation, or a program without a main
// bundle, shows the English key.
std::string localized(const char* key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

ui::AttributedString lightText(const std::string& text, double alpha) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = OVMusicListHeader::kWhite.withAlphaComponent(alpha);
    attributes.font = OVFont::defaultLightFontWithSize(OVMusicListHeader::kButtonFontSize);
    return ui::AttributedString(text, attributes);
}

// Rebuilds the label's attributed text from its current plain text, so it can be run again after
// any change and keeps the words as they are. Long names are cut at the end with an ellipsis
// instead of wrapping.
void styleLabel(ui::TextField* label, ui::Color color, double fontSize, double lineHeight) {
    if (!label) {
        return;
    }
    ui::ParagraphStyle paragraph;
    paragraph.setAlignment(ui::TextAlignment::Left);
    paragraph.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    paragraph.setLineSpacing(0);
    paragraph.setParagraphSpacing(0);
    paragraph.setMaximumLineHeight(lineHeight);
    ui::TextAttributes attributes;
    attributes.foregroundColor = color;
    attributes.font = OVFont::defaultLightFontWithSize(fontSize);
    attributes.paragraphStyle = paragraph;
    label->setAttributedStringValue(ui::AttributedString(label->stringValue(), attributes));
}

std::shared_ptr<ui::TextField> label(ui::Rect frame) {
    auto field = ui::TextField::labelWithString({});
    field->setFrame(frame);
    // Only the right margin gives way, so a label keeps its left edge and width when the header is
    // resized.
    field->setAutoresizingMask(ui::View::kMaxXMargin);
    return field;
}

} // namespace

// The labels get fixed frames and the buttons constraints, chained leftwards from the right edge.
// At width 600 the sort pop-up spans 460 to 580, the Songs button 360 to 440 and Play All 268 to
// 348. The caller still has to run setupView.
std::shared_ptr<OVMusicListHeader> OVMusicListHeader::make(double width, ui::ActionTarget* target) {
    auto header = std::make_shared<OVMusicListHeader>();
    auto view = std::make_shared<OVResponderChainView>(ui::Rect{0, 0, width, kHeight});
    view->setAutoresizingMask(ui::View::kWidthSizable);
    header->playListHeader = view;

    // The view is not flipped: frames count from the bottom, the count line lowest and the source title on top.
    header->sourceTitle = label({kMargin, 66, width / 2, 20});
    header->collectionName = label({kMargin, 38, width / 2, 26});
    header->numberOfSongs = label({kMargin, 12, 90, 20});
    // The bottom line is set end to end: the count spans 20 to 110, the comma 110 to 120, and the
    // play time starts at 124.
    header->songsSeprator = label({kMargin + 90, 12, 10, 20});
    header->duration = label({kMargin + 104, 12, 160, 20});
    for (const auto& field : {header->sourceTitle, header->collectionName, header->numberOfSongs,
                              header->songsSeprator, header->duration}) {
        view->addSubview(field);
    }

    // The buttons start with empty frames, as the constraints below give them their size and
    // place.
    header->playAll = std::make_shared<ui::Button>(ui::Rect{});
    header->playAll->setBordered(false);
    header->addSongs = std::make_shared<OVCustomButton>(ui::Rect{});
    header->sortPopUp = std::make_shared<OVCustomPopUpButton>(ui::Rect{});
    for (ui::Button* button : {static_cast<ui::Button*>(header->playAll.get()),
                               static_cast<ui::Button*>(header->addSongs.get()),
                               static_cast<ui::Button*>(header->sortPopUp.get())}) {
        button->setTarget(target);
        // Left on, the resizing mask would add constraints of its own from the empty frame,
        // against the ones pinned below.
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    view->addSubview(header->playAll);
    view->addSubview(header->addSongs);
    view->addSubview(header->sortPopUp);

    using ui::LayoutAttribute;
    // Activates item.attribute = other.attribute + constant. With no other view, as for width and
    // height, the constant is the size itself.
    auto pin = [](ui::View* item, LayoutAttribute attribute, ui::View* other, LayoutAttribute otherAttribute,
                  double constant) {
        auto constraint = ui::LayoutConstraint::constraintWithItem(item, attribute, ui::LayoutRelation::Equal, other,
                                                                   otherAttribute, 1.0, constant);
        constraint->setActive(true);
        return constraint;
    };
    const auto none = LayoutAttribute::NotAnAttribute;
    struct Placed {
        ui::View* view;
        double width;
    };
    for (Placed placed : {Placed{header->sortPopUp.get(), kSortPopUpWidth}, Placed{header->addSongs.get(), kAddSongsWidth},
                          Placed{header->playAll.get(), kPlayAllWidth}}) {
        pin(placed.view, LayoutAttribute::Width, nullptr, none, placed.width);
        pin(placed.view, LayoutAttribute::Height, nullptr, none, kButtonHeight);
        // Measured downwards, so -12 puts the buttons' lower edge 12 above the header's.
        pin(placed.view, LayoutAttribute::Bottom, view.get(), LayoutAttribute::Bottom, -12);
    }
    pin(header->sortPopUp.get(), LayoutAttribute::Trailing, view.get(), LayoutAttribute::Trailing, -kMargin);
    // The pop-up's left edge is the Songs button's right edge plus this constant, and update
    // changes it later. At width 600 that edge is 460: 20 ends the button at 440, -100 ends it at
    // 560, over the hidden pop-up's place.
    header->addSongsTrailingConstraint = pin(header->sortPopUp.get(), LayoutAttribute::Leading,
                                             header->addSongs.get(), LayoutAttribute::Trailing, kAddSongsTrailingShown);
    // Play All hangs on the Songs button and not on the header, so it moves along when the
    // constant changes.
    pin(header->addSongs.get(), LayoutAttribute::Leading, header->playAll.get(), LayoutAttribute::Trailing, 12);
    return header;
}

void OVMusicListHeader::setupView() {
    if (sortPopUp) {
        if (auto* cell = sortPopUp->customCell()) {
            cell->setBackgroundColor(kSortPopUpBackground);
        }
        sortPopUp->setAppearance(ui::Appearance::kVibrantDark);
    }
    if (playAll) {
        playAll->setAttributedTitle(lightText(localized("Play All"), 0.7));
    }
    if (addSongs) {
        addSongs->setAttributedTitle(lightText(localized("Songs"), 0.7));
    }
    styleAddSongsButton();
    styleHeaderLabels();
}

// Sets Play All's title too, although only the Songs button has a hover look. A missing Songs
// button ends the method after that.
void OVMusicListHeader::styleAddSongsButton() {
    if (playAll) {
        playAll->setAttributedTitle(lightText(localized("Play All"), 0.7));
    }
    if (!addSongs) {
        return;
    }
    const std::string songs = localized("Songs");
    addSongs->setAttributedTitle(lightText(songs, 0.7));
    // The two texts differ only in opacity, 0.7 at rest and 1.0 under the pointer, so hovering
    // does not shift the title.
    addSongs->setNormalText(lightText(songs, 0.7));
    addSongs->setHoverText(lightText(songs, 1.0));
    addSongs->setOffset(4.0);
    addSongs->setOffsetY(2.0);
    addSongs->setIsOffesetNeeded(false);
    addSongs->setBackgroundColor(ui::Color::clear());
    addSongs->setShouldHandleHoverState(true);
    addSongs->setNormalImage(ui::Image::named(kAddSongsImage));
    addSongs->setHoverImage(ui::Image::named(kAddSongsHoverImage));
}

void OVMusicListHeader::styleHeaderLabels() {
    const ui::Color dim = kWhite.withAlphaComponent(0.4);
    styleLabel(sourceTitle.get(), kSourceTitleColor, 14, 20);
    styleLabel(collectionName.get(), kWhite, 20, 24);
    styleLabel(numberOfSongs.get(), dim, 15, 18);
    styleLabel(duration.get(), dim, 15, 18);
    // The comma has a larger font than the count and play time beside it, but the same line height
    // limit of 18.
    styleLabel(songsSeprator.get(), dim, 23, 18);
}

void OVMusicListHeader::updateHeader(const Contents& contents) {
    update(contents, false, nullptr);
}

void OVMusicListHeader::refreshHeader(const Contents& contents, const OVLibraryItem& item) {
    update(contents, true, item);
}

// The common path of both public updates. Item counts only as present or absent; the name shown is
// that of contents.parent.
void OVMusicListHeader::update(const Contents& contents, bool refresh, const OVLibraryItem& item) {
    // Comes before everything else, so a total still under way is dropped even when this update
    // ends early and asks for none.
    ++durationRequest_;
    const bool named = contents.parent && (!refresh || item);
    if (collectionName) {
        collectionName->setStringValue(named ? contents.parent->name() : std::string());
    }
    // Only a refresh sets the source title; updateHeader leaves the one already shown.
    if (refresh && sourceTitle) {
        std::string title = localized("Playlists");
        // An unset source type compares unequal and keeps "Playlists".
        if (contents.sourceType == OVMusicDataStoreType::OVMusicDataStoreTypeITunes) {
            title = localized(currentOSVersionCode() > kMusicTitleVersionCode ? "Music" : "iTunes Music");
        }
        sourceTitle->setStringValue(title);
    }

    // Stands in for a missing list, so that null items take the same path as an empty list.
    static const OVLibraryItems kNoItems;
    const OVLibraryItems& items = contents.items ? *contents.items : kNoItems;
    const bool editable = contents.libraryActionDelegate && contents.libraryActionDelegate->canEditSelectedCollection();
    // Nothing to play: an empty list offers no Play All, as it offers no order.
    if (playAll) {
        playAll->setHidden(items.empty());
    }
    if (addSongs) {
        addSongs->setHidden(!editable);
    }
    if (sortPopUp) {
        const bool sortShown = editable && !items.empty();
        // The order is asked only when the pop-up will show; without an action source its
        // selection stays as it was.
        if (sortShown && contents.actionSource) {
            sortPopUp->selectItemWithTag(static_cast<int>(contents.actionSource->sortType()));
        }
        sortPopUp->setHidden(!sortShown);
        // A hidden pop-up goes back to tag 0, so the order of an earlier collection does not
        // linger in it.
        if (!sortShown) {
            sortPopUp->selectItemWithTag(0);
        }
        if (addSongsTrailingConstraint) {
            addSongsTrailingConstraint->setConstant(sortShown ? kAddSongsTrailingShown : kAddSongsTrailingHidden);
        }
    }

    // Without songs the count line is blanked and no total is asked for. The labels are still
    // restyled, as the name may have changed.
    if (items.empty()) {
        for (const auto& field : {duration, numberOfSongs, songsSeprator}) {
            if (field) {
                field->setStringValue({});
            }
        }
        styleHeaderLabels();
        return;
    }
    if (numberOfSongs) {
        numberOfSongs->setStringValue(std::to_string(items.size()) + (refresh ? " Songs" : " " + localized("Songs")));
    }
    if (songsSeprator) {
        songsSeprator->setStringValue(",");
    }
    // Every label change is restyled at once, not only when a total arrives: a list without an action source, or
    // whose total is slow, would otherwise show plain texts.
    styleHeaderLabels();
    // The play time label is not cleared on this path: the previous total stays until a new one
    // arrives, or for good when there is no source to ask.
    if (!contents.actionSource) {
        return;
    }
    // Needs the header to be owned by a shared pointer, as make provides; otherwise this reference
    // is empty and the total is not shown.
    std::weak_ptr<OVMusicListHeader> weakSelf = weak_from_this();
    const uint64_t request = durationRequest_;
    contents.actionSource->totalDuration(items, [weakSelf, request](std::string text) {
        auto self = weakSelf.lock();
        // Updates for 12 and then 3 songs take requests 1 and 2. The answer to 1 finds 2 here and
        // is dropped, whichever comes first. An answer given during the call itself still matches.
        if (self && self->durationRequest_ == request) {
            self->applyTotalDuration(text);
        }
    });
}

// Paints whatever it is given; the check for a late answer is done by the caller in update.
void OVMusicListHeader::applyTotalDuration(const std::string& text) {
    if (duration) {
        duration->setStringValue(text);
    }
    styleHeaderLabels();
}

// Empties the header without new contents. The count is raised so that a pending total cannot
// refill the play time. The source title, the pop-up's selection and the Songs button's trailing
// gap keep their values until the next update.
void OVMusicListHeader::clearHeader() {
    ++durationRequest_;
    for (const auto& field : {collectionName, duration, numberOfSongs, songsSeprator}) {
        if (field) {
            field->setStringValue({});
        }
    }
    if (sortPopUp) {
        sortPopUp->setHidden(true);
    }
    if (addSongs) {
        addSongs->setHidden(true);
    }
    if (playAll) {
        playAll->setHidden(true);
    }
}
