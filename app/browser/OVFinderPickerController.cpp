/*
 * Asks for files and folders in a modal panel, then passes the chosen URLs to the model, whose
 * answer goes on to the caller's completion. Panel and model get the same list of types on each
 * pick.
 */
#include "app/browser/OVFinderPickerController.h"

#include "app/core/OVUtilities.h"
#include "app/media/OVFinderPickerModel.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Url.h"
#include "platform/ui/OpenPanel.h"

namespace {

// Without a main bundle the key itself is the text shown.
std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

OVFinderPickerController::OVFinderPickerController() : finderModel_(std::make_shared<OVFinderPickerModel>()) {}

OVFinderPickerController::~OVFinderPickerController() = default;

void OVFinderPickerController::pickMediaItems(Completion completion) {
    const std::vector<std::string>& types = OVUtilities::allMediaFileTypes();
    auto panel = ui::OpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(true);
    panel->setAllowedFileTypes(types);
    // The list is shown; the program's one extension rule decides.
    panel->setAllowedFileTypePredicate(
        [](std::string_view extension) { return OVUtilities::isSupportedMediaFile(extension); });
    panel->setPrompt(localized(kPromptKey));
    // Any answer but OK completes before this call returns and leaves the model untouched.
    if (panel->runModal() != ui::OpenPanel::kResponseOK) {
        if (completion) {
            completion(false, std::nullopt);
        }
        return;
    }
    finderModel_->setSupportedFileFormats(types);
    // The callback captures the completion alone, not this controller; the caller gets the model's
    // success flag and items, without its error.
    finderModel_->collectMediaItemsWithStatus(
        panel->URLs(), [completion](bool success, OVFinderPickerModel::Items items, std::optional<fnd::Error>) {
            if (completion) {
                completion(success, std::move(items));
            }
        });
}
