#include "app/accounts/OVUserAccountsService.h"

#include "app/accounts/LTAccountsManager.h"

#include <utility>

void OVUserAccountsService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    LTAccountsManager::shared().loadAccountsWithCompletion([&completion](const LTAccountsManager::AccountList&) {
        if (completion) {
            std::exchange(completion, nullptr)();
        }
    });
}
