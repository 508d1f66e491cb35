/*
 * Runs a browser's status view through the outlets its interface fills. loadView has the nib fill
 * them, then styles the message and applies the drop flag; showDropHint is a separate call that
 * puts in the image, the text and the top offset. Each outlet is checked before use, so a call
 * made before loading, or after the views have gone, changes nothing on screen.
 */
#include "app/browser/OVMusicLibraryStatusViewHandler.h"

#include "app/controls/OVDragAndDropView.h"
#include "app/controls/OVFont.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TextField.h"

namespace {

// Without a main bundle the key itself is the text.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

// The message's white: 255/256 of full, at 0.7.
constexpr double kMessageWhite = 0.99609375;
constexpr double kMessageAlpha = 0.7;
constexpr double kMessageFontSize = 14;

} // namespace

OVMusicLibraryStatusViewHandler::~OVMusicLibraryStatusViewHandler() = default;

bool OVMusicLibraryStatusViewHandler::loadView(std::string_view nibName) {
    registerNib();
    if (!ui::Nib::loadNibNamed(nibName, *this)) {
        return false;
    }
    // Both steps need the outlets the nib has just filled; the second applies a drop flag that was
    // set before loading.
    awakeFromNib();
    updateDropRegistration();
    return true;
}

void OVMusicLibraryStatusViewHandler::awakeFromNib() {
    if (auto message = messageView()) {
        message->setTextColor(ui::Color::rgb(kMessageWhite, kMessageWhite, kMessageWhite, kMessageAlpha));
        message->setFont(OVFont::SFUITextLightFontWithSize(kMessageFontSize));
    }
}

void OVMusicLibraryStatusViewHandler::showDropHint() {
    if (auto image = imageView()) {
        image->setImage(ui::Image::named(kImageName));
    }
    if (auto message = messageView()) {
        message->setStringValue(localized(kMessageKey));
    }
    if (auto top = topConstraint()) {
        top->setConstant(kTopConstant);
    }
}

void OVMusicLibraryStatusViewHandler::setEnableDragAndDrop(bool enable) {
    // Stored even when no view is loaded, so that loadView can apply it later.
    enableDragAndDrop_ = enable;
    updateDropRegistration();
}

void OVMusicLibraryStatusViewHandler::updateDropRegistration() {
    auto content = contentView();
    if (!content) {
        return;
    }
    // Only a browser that takes files (the local library) lets the status view accept them.
    if (enableDragAndDrop_) {
        content->registerForDraggedTypes({kFilenamesType});
    } else {
        content->unregisterDraggedTypes();
    }
}
