/*
 * Decides whether radio is available and, when asked, shows a login window over a backdrop on the
 * main window. validate() stores the completion and puts both up, the login window reports back
 * through didCompleteLogin(), and dismissLogin() takes both down. A non-null
 * loginUIViewController_ means a login is showing.
 */
#include "app/browser/OVRadioValidator.h"

#include "app/controls/OVBlurBackgroundViewController.h"
#include "app/core/OVAppStateRegistry.h"
#include "app/core/OVViewUtilities.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <string>
#include <string_view>

namespace {

std::string localized(std::string_view key) {
    auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key, key) : std::string(key);
}

} // namespace

bool shouldEnableRadioService() {
    return !OVAppStateRegistry::appStateRegistry().activeUserAccount().isNull();
}

std::shared_ptr<OVRadioValidator> OVRadioValidator::make() {
    // The constructor is private, so std::make_shared cannot reach it. Shared ownership is
    // required, because validate() hands out weak_from_this().
    return std::shared_ptr<OVRadioValidator>(new OVRadioValidator());
}

OVRadioValidator::OVRadioValidator() = default;

// A validator that goes while its login shows must not leave the backdrop over the main window.
OVRadioValidator::~OVRadioValidator() {
    dismissLogin();
}

void OVRadioValidator::validate(Completion completion) {
    // Stored before the early returns, so a repeated call replaces the completion even though it
    // shows nothing new.
    validatorCompletion_ = std::move(completion);
    if (loginUIViewController_) {
        return;
    }
    ui::Window* window = ui::Application::shared().mainWindow();
    const auto contentView = window ? window->contentView() : nullptr;
    if (!contentView) {
        return;
    }
    // The login class lives above the browser and may be missing (tests, a trimmed build): then nothing is shown,
    // not even the backdrop, so the main window stays usable.
    auto login = ui::ClassRegistry::make<OVLoginWindow>(kLoginClassName);
    if (!login) {
        return;
    }

    backgroundViewController_ = std::make_shared<OVBlurBackgroundViewController>();
    const auto& backdrop = backgroundViewController_->view();
    backdrop->setFrame(contentView->bounds());
    contentView->addSubview(backdrop);
    pinContentViewEdges(*backdrop);

    // A null target converts to window coordinates; adding the window's origin then gives screen
    // coordinates, which the separate login window needs.
    ui::Rect onScreen = contentView->convertRectToView(backdrop->frame(), nullptr);
    onScreen.origin.x += window->frame().origin.x;
    onScreen.origin.y += window->frame().origin.y;
    const double width = onScreen.size.width - kWidthInset;
    const double height = onScreen.size.height - kHeightInset;

    // Kept and given its delegate before it is shown, so that a login reported during the show
    // call can still be dismissed.
    loginUIViewController_ = login;
    login->setDelegate(weak_from_this());
    login->setScreenTitle(localized(kScreenTitleKey));
    login->setScreenDescription(localized(kScreenDescriptionKey));
    login->showLoginWindowWithFrame(ui::Rect(onScreen.origin.x + (onScreen.size.width - width) / 2,
                                             onScreen.origin.y + (onScreen.size.height - height) / 2, width, height));
}

void OVRadioValidator::dismissLogin() {
    // Moving the pointers out empties the members first, so a nested or repeated call finds
    // nothing to do.
    if (auto backdrop = std::move(backgroundViewController_)) {
        if (backdrop->isViewLoaded()) {
            backdrop->view()->removeFromSuperview();
        }
    }
    if (auto login = std::move(loginUIViewController_)) {
        login->closeLoginWindow();
    }
}

void OVRadioValidator::didCompleteLogin() {
    // Dismissed before the completion runs, so the completion may call validate() again and get a
    // new login.
    dismissLogin();
    // A copy: the completion may drop this validator.
    if (auto completion = validatorCompletion_) {
        completion(true);
    }
}
