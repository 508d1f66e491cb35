#include "app/accounts/OVUserAccountsService.h"

#include "app/accounts/FacebookLogin.h"
#include "app/accounts/LTAccountsManager.h"

#include <utility>

void OVUserAccountsService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    // Older builds kept the last Facebook token in the defaults for good; it must not outlive the update.
    FacebookLogin::removeLeftoverToken();
    LTAccountsManager::shared().loadAccountsWithCompletion([&completion](const LTAccountsManager::AccountList&) {
        if (completion) {
            std::exchange(completion, nullptr)();
        }
    });
}
