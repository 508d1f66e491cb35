// The interface "OVMusicLibraryStatusView": a drop zone filling the browser's empty column, with the hint image
// centred under a top constraint and the message below it.

#include "app/browser/OVMusicLibraryStatusViewHandler.h"
#include "app/controls/OVDragAndDropView.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

#include <mutex>

namespace {

// The starting size. The content view stretches with its container, while the image's size and the
// message's width are held by constraints.
constexpr double kWidth = 400;
constexpr double kHeight = 500;
constexpr double kImageSize = 96;
constexpr double kMessageWidth = 320;
constexpr double kMessageHeight = 40;
constexpr double kMessageGap = 16;

// Builds the view tree for the nib loader and hands it to the owner. Any owner other than a status
// view handler is refused before a view is made, and loadView then returns false.
bool build(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVMusicLibraryStatusViewHandler*>(&target);
    if (!owner) {
        return false;
    }
    auto content = std::make_shared<OVDragAndDropView>(ui::Rect{0, 0, kWidth, kHeight});
    content->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);

    // Centred by hand for the starting frame: (400 - 96) / 2 = 152. The constraints below take
    // over from there.
    auto image = std::make_shared<ui::ImageView>(ui::Rect{(kWidth - kImageSize) / 2, 0, kImageSize, kImageSize});
    // Turned off so that no constraints derived from the frame compete with the ones pinned below.
    image->setTranslatesAutoresizingMaskIntoConstraints(false);
    image->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    content->addSubview(image);

    auto message = ui::TextField::labelWithString("");
    message->setFrame({(kWidth - kMessageWidth) / 2, kImageSize + kMessageGap, kMessageWidth, kMessageHeight});
    message->setAlignment(ui::TextAlignment::Center);
    message->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(message);

    using ui::LayoutAttribute;
    using ui::LayoutRelation;
    // Activates item.attribute = other.attribute + constant. A null other with NotAnAttribute
    // makes it a fixed size, as for the image's 96 by 96.
    auto pin = [](ui::View* item, LayoutAttribute attribute, ui::View* other, LayoutAttribute otherAttribute,
                  double constant) {
        auto constraint = ui::LayoutConstraint::constraintWithItem(item, attribute, LayoutRelation::Equal, other,
                                                                   otherAttribute, 1.0, constant);
        constraint->setActive(true);
        return constraint;
    };
    // Kept in a variable because the handler changes it later: the constant is 0 here and
    // showDropHint raises it to 200.
    auto top = pin(image.get(), LayoutAttribute::Top, content.get(), LayoutAttribute::Top, 0);
    pin(image.get(), LayoutAttribute::CenterX, content.get(), LayoutAttribute::CenterX, 0);
    pin(image.get(), LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, kImageSize);
    pin(image.get(), LayoutAttribute::Height, nullptr, LayoutAttribute::NotAnAttribute, kImageSize);
    // Hung from the image and not from the content view, so the message follows when the top
    // constant changes: at 200 it starts at 200 + 96 + 16 = 312.
    pin(message.get(), LayoutAttribute::Top, image.get(), LayoutAttribute::Bottom, kMessageGap);
    pin(message.get(), LayoutAttribute::CenterX, content.get(), LayoutAttribute::CenterX, 0);
    pin(message.get(), LayoutAttribute::Width, nullptr, LayoutAttribute::NotAnAttribute, kMessageWidth);

    // This is the strong reference that keeps the tree alive once the local pointers go; the four
    // outlets set after it are weak.
    owner->setStatusView(content);
    owner->setContentView(content);
    owner->setImageView(image);
    owner->setMessageView(message);
    owner->setTopConstraint(top);
    return true;
}

} // namespace

// Defined here because build is visible in this source alone. Repeated calls, such as the one in
// each loadView, register nothing more.
void OVMusicLibraryStatusViewHandler::registerNib() {
    static std::once_flag once;
    std::call_once(once, [] { ui::Nib::registerNib(kNibName, build); });
}
