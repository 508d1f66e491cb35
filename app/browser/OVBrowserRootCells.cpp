/*
 * Builds the five kinds of row for the shared source outline and fills them in. cell() asks the
 * outline for a kind and, when nothing comes back, registers the makers and asks again. Each maker
 * puts a name field, and where the kind has them a picture or buttons, into a new cell. The show
 * and apply steps then write a row's content onto it; a reused cell may still carry another row's
 * content, so they have to run each time a cell is handed out. The makers and showPicture share
 * the layout numbers and nameFrame.
 */
#include "app/browser/OVBrowserRootCells.h"

#include "app/browser/OVBrowserPlayListCellView.h"
#include "app/browser/OVBrowserRootCellView.h"
#include "app/browser/OVBrowserRootColumn.h"
#include "app/controls/OVCustomTextFieldCell.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <any>

namespace {

constexpr double kWidth = OVBrowserRootCells::kWidth;
constexpr double kRowHeight = OVBrowserRootColumn::kRowHeight;
constexpr double kTextInset = 20;
constexpr double kTextHeight = 20;
constexpr double kImageSize = 16;
constexpr double kButtonSize = 16;
constexpr double kPlusSize = 20;
// The arrow of a row that opens, from the cell's collapsed look until its section shows it.
constexpr const char* kClosedImage = "Explore_Dropdown";

// Both variants start out locked. The edited one differs by its custom cell and its identifier,
// and editing has to be switched on later, on the field itself.
std::shared_ptr<ui::TextField> makeNameField(bool edited) {
    auto field = edited ? std::make_shared<ui::TextField>(ui::Rect{}, std::make_shared<OVCustomTextFieldCell>())
                        : std::make_shared<ui::TextField>(ui::Rect{});
    field->setBezeled(false);
    field->setBordered(false);
    field->setDrawsBackground(false);
    field->setEditable(false);
    field->setSelectable(false);
    field->setUsesSingleLineMode(true);
    // The field stretches with the cell, so the margins set by nameFrame hold when the row gets
    // wider.
    field->setAutoresizingMask(ui::View::kWidthSizable);
    if (edited) {
        field->setIdentifier(OVBrowserRootCells::kEditedFieldIdentifier);
    }
    return field;
}

// The name's frame: after the picture when one shows, and short of the trailing button when there is one.
ui::Rect nameFrame(ui::Size cell, bool afterPicture, double trailing) {
    const double x = afterPicture ? kTextInset + kImageSize : kTextInset;
    // In a cell 216 wide the name starts at 20, or at 36 after a picture, while its right edge
    // stays at 196, or at 176 with the header's trailing 20.
    return {x, (cell.height - kTextHeight) / 2, cell.width - x - kTextInset - trailing, kTextHeight};
}

void addPicture(OVBrowserRootCellView& cell, double height) {
    auto image =
        std::make_shared<ui::ImageView>(ui::Rect{kTextInset / 2, (height - kImageSize) / 2, kImageSize, kImageSize});
    // Both calls are needed: setImageView is what lets showPicture find the view again through
    // imageView(), and addSubview puts it in the cell.
    cell.setImageView(image);
    cell.addSubview(image);
}

void addName(OVBrowserRootCellView& cell, double height, bool afterPicture, double trailing, bool edited) {
    auto field = makeNameField(edited);
    field->setFrame(nameFrame({kWidth, height}, afterPicture, trailing));
    cell.setTextField(field);
    cell.addSubview(field);
}

std::shared_ptr<OVBrowserRootCellView> makeRoot() {
    auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, kWidth, kRowHeight});
    addPicture(*cell, kRowHeight);
    addName(*cell, kRowHeight, true, 0, false);
    return cell;
}

std::shared_ptr<OVBrowserRootCellView> makeHeader() {
    constexpr double height = OVBrowserRootCells::kHeaderRowHeight;
    auto cell = std::make_shared<OVBrowserPlayListCellView>(ui::Rect{0, 0, kWidth, height});
    addPicture(*cell, height);
    addName(*cell, height, true, kPlusSize, false);
    auto plus = ui::Button::buttonWithImage(ui::Image::named("plus"), cell.get(),
                                            ui::Action("createPlayList:", &OVBrowserPlayListCellView::createPlayList));
    // The button is centred on the right inset: 216 - 20 - 10 = 186, so it spans 186 to 206 and
    // clears the name, which ends at 176.
    plus->setFrame({kWidth - kTextInset - kPlusSize / 2, (height - kPlusSize) / 2, kPlusSize, kPlusSize});
    plus->setBordered(false);
    // Only the left margin gives way, which keeps the button at the right edge as the row widens.
    plus->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(plus);
    cell->addPlayListButton = plus;
    return cell;
}

std::shared_ptr<OVBrowserRootCellView> makeName(bool edited) {
    auto cell = std::make_shared<OVBrowserRootCellView>(ui::Rect{0, 0, kWidth, kRowHeight});
    addName(*cell, kRowHeight, false, 0, edited);
    return cell;
}

// A click anywhere on the row (the hidden button) or on its arrow opens or closes it.
std::shared_ptr<OVBrowserRootCellView> makeFolder() {
    auto cell = makeName(false);
    // Both buttons send the same action to the cell, so it makes no difference which of them takes
    // a click.
    const ui::Action action("expandItem:", &OVBrowserRootCellView::expandItem);
    auto hidden = ui::Button::buttonWithTitle("", cell.get(), action);
    hidden->setFrame(cell->bounds());
    hidden->setBordered(false);
    hidden->setTransparent(true);
    hidden->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    cell->addSubview(hidden);
    // The cell keeps both buttons because showFolder has to reach them to store the row's node.
    cell->hiddenButton = hidden;
    auto arrow = ui::Button::buttonWithImage(ui::Image::named(kClosedImage), cell.get(), action);
    arrow->setFrame({kWidth - kTextInset - kButtonSize / 2, (kRowHeight - kButtonSize) / 2, kButtonSize, kButtonSize});
    arrow->setBordered(false);
    arrow->setAutoresizingMask(ui::View::kMinXMargin);
    cell->addSubview(arrow);
    cell->childExpandButton = arrow;
    return cell;
}

template <class Make>
void registerMaker(ui::TableView& outline, const char* identifier, Make make) {
    // The maker is captured by value, since the factory runs after this call has returned.
    // awakeFromNib is called by hand, once the maker has put all the parts in place.
    outline.registerViewFactory(identifier, [make] {
        std::shared_ptr<OVBrowserRootCellView> cell = make();
        cell->awakeFromNib();
        return cell;
    });
}

} // namespace

void OVBrowserRootCells::registerMakers(ui::TableView& outline) {
    registerMaker(outline, kRootIdentifier, makeRoot);
    registerMaker(outline, kHeaderIdentifier, makeHeader);
    registerMaker(outline, kChildIdentifier, [] { return makeName(true); });
    registerMaker(outline, kFolderIdentifier, makeFolder);
    registerMaker(outline, kFolderChildIdentifier, [] { return makeName(false); });
}

std::shared_ptr<OVBrowserRootCellView> OVBrowserRootCells::cell(ui::TableView& outline,
                                                                const std::string& identifier) {
    auto made = outline.makeViewWithIdentifier(identifier, &outline);
    if (!made) {
        // The outline has no makers yet: they are the same for every section, so whichever asks first registers.
        registerMakers(outline);
        // An identifier with no maker lands here too: the makers are registered again, this lookup
        // still finds nothing and the result is null.
        made = outline.makeViewWithIdentifier(identifier, &outline);
    }
    return std::dynamic_pointer_cast<OVBrowserRootCellView>(made);
}

void OVBrowserRootCells::showName(OVBrowserRootCellView& cell, const std::string& name) {
    if (auto field = cell.textField()) {
        field->setEditable(false);
        field->setSelectable(false);
        field->setStringValue(name);
        // An empty any drops the node that an earlier row may have left on the field, so a reused
        // cell can't pass on a node that isn't its own.
        field->cell()->setRepresentedObject(std::any());
    }
}

void OVBrowserRootCells::showPicture(OVBrowserRootCellView& cell, const char* image) {
    auto picture = cell.imageView();
    if (!picture) {
        return;
    }
    picture->setImage(image ? ui::Image::named(image) : nullptr);
    if (auto field = cell.textField()) {
        const ui::Size size = cell.bounds().size;
        // The room on the right is read back from the current frame, before that changes, so one
        // step serves cells with and without a trailing button. In a header it is 216 - 176 - 20 =
        // 20; in one stretched to 300 the name ends at 260 and the result is still 20.
        const double trailing = size.width - field->frame().maxX() - kTextInset;
        field->setFrame(nameFrame(size, image != nullptr, trailing));
    }
}

void OVBrowserRootCells::applyTitleLook(OVBrowserRootCellView& cell) {
    cell.textNormalColor = kTitleTextColor;
    // With the same colour for both, selection can't change a title's text colour.
    cell.textSelectionColor = kTitleTextColor;
    cell.textFontSize = 12;
    cell.state = OVRowViewState::ovRowViewStateNormal;
    cell.applyTextStyle();
}

void OVBrowserRootCells::applyEntryLook(OVBrowserRootCellView& cell, OVRowViewState state) {
    cell.state = state;
    cell.textNormalColor = kEntryTextColor;
    cell.textSelectionColor = kSelectedTextColor;
    cell.textFontSize = 14;
    cell.applyTextStyle();
}

void OVBrowserRootCells::showFolder(OVBrowserRootCellView& cell, const OVBrowserRootNodeRef& node, bool open,
                                    const char* openImage, const char* closedImage) {
    for (const auto& button : {cell.childExpandButton, cell.hiddenButton}) {
        if (button) {
            // The any holds exactly an OVBrowserRootNodeRef, and any_cast matches types exactly,
            // so code that reads it must ask for that type.
            button->cell()->setRepresentedObject(std::any(node));
        }
    }
    if (cell.childExpandButton) {
        cell.childExpandButton->setImage(ui::Image::named(open ? openImage : closedImage));
    }
}

OVRowViewState OVBrowserRootCells::selectedState(const ui::TableView& outline) {
    ui::Window* window = outline.window();
    // Only the outline itself counts as focused. Without a window, or while another view such as a
    // name field is first responder, a selected row is deactivated.
    const bool focused = window && window->firstResponder() == &outline;
    return focused ? OVRowViewState::ovRowViewStateActive : OVRowViewState::ovRowViewStateDeActive;
}
