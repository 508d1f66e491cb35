/*
 * Makes the views that the panel layouts are put together from. Each function works out a frame
 * from the parent's size at the time of the call, adds the new view to the parent and returns it
 * for the caller to keep.
 */
#include "app/controls/OVProgressPanelParts.h"

#include "app/controls/OVInDeterminateCircularProgress.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace progresspanel {

std::shared_ptr<OVInDeterminateCircularProgress> addSpinner(ui::View& block, double y) {
    constexpr double kSide = 40;
    auto spinner = std::make_shared<OVInDeterminateCircularProgress>(
        ui::Rect((block.frame().width() - kSide) / 2, y, kSide, kSide));
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kSide, kSide));
    picture->setImage(ui::Image::named("progress_spinner"));
    spinner->addSubview(picture);
    // The picture is a subview for display, and the spinner is also told of it because the turning
    // animation runs on the picture's layer.
    spinner->setProgressImageView(picture);
    block.addSubview(spinner);
    return spinner;
}

std::shared_ptr<ui::TextField> addMessageField(ui::View& block, double y) {
    auto field = ui::TextField::labelWithString("");
    field->setFrame({0, y, block.frame().width(), 20});
    field->setAlignment(ui::TextAlignment::Center);
    block.addSubview(field);
    return field;
}

std::shared_ptr<ui::View> addCentredBlock(ui::View& host, ui::Size size) {
    ui::Rect bounds = host.bounds();
    auto block = std::make_shared<ui::View>(
        ui::Rect((bounds.width() - size.width) / 2, (bounds.height() - size.height) / 2, size.width, size.height));
    // With all four margins flexible, the block keeps its size and the host's growth goes into the
    // space around it.
    block->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin | ui::View::kMinYMargin |
                               ui::View::kMaxYMargin);
    host.addSubview(block);
    return block;
}

} // namespace progresspanel
