/*
 * Connects a permission object with the user defaults and with a question to the user. Installing
 * first feeds the stored answers into the permission, then sets the prompt, which asks through the
 * given question or else an alert window, and last the observer, which writes decided answers
 * back. Display names sit in a map shared by the whole process and are not stored with the
 * answers.
 */
#include "app/remote/OVAutomationPermissionPrompt.h"

#include "app/alerts/OVAlerts.h"
#include "app/alerts/OVCustomAlertWindowController.h"

#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/system/AutomationPermission.h"

#include <map>
#include <memory>

namespace {

using Status = sys::AutomationPermission::Status;

constexpr const char* kTitleKey = "RemoteAutomationPromptTitle";
constexpr const char* kMessageKey = "RemoteAutomationPromptMessage";
constexpr const char* kAllowKey = "RemoteAutomationAllow";
constexpr const char* kDenyKey = "RemoteAutomationDeny";

std::map<std::string, std::string>& displayNames() {
    static std::map<std::string, std::string> names;
    return names;
}

std::string localized(const char* key) {
    return OVAlerts::localized(key);
}

void askWithAlert(const std::string& applicationName, std::function<void(bool allowed)> answer) {
    auto alert = std::make_shared<OVCustomAlertWindowController>();
    alert->setAlertTitle(fnd::LocalizedFormat::format(localized(kTitleKey), {fnd::Value(applicationName)}));
    alert->setAlertDescription(fnd::LocalizedFormat::format(localized(kMessageKey), {fnd::Value(applicationName)}));
    // Allow has to stay first, because the callback below takes button 0 as consent and any other
    // number as a refusal.
    alert->setAlertButtonTitles({localized(kAllowKey), localized(kDenyKey)});
    // The window keeps itself while shown.
    alert->showWithAnswer([answer = std::move(answer)](int64_t button) { answer(button == 0); });
}

// A missing dictionary reads as an empty one, so callers can loop, insert or erase without a case
// for the first start.
fnd::Dictionary storedAnswers() {
    return fnd::UserDefaults::standardUserDefaults()
        ->dictionaryForKey(OVAutomationPermissionPrompt::kStoredAnswersKey)
        .value_or(fnd::Dictionary{});
}

} // namespace

void OVAutomationPermissionPrompt::install(sys::AutomationPermission& permission, Question question) {
    for (const auto& [applicationId, value] : storedAnswers()) {
        // Only a clear answer counts; anything else in the file is left to be asked again.
        if (value.isInteger() && (value.intValue() == static_cast<int64_t>(Status::Denied) ||
                                  value.intValue() == static_cast<int64_t>(Status::Authorized))) {
            // Only the two decided values get this far, so the cast cannot give a status outside
            // the enum.
            permission.setStatus(applicationId, static_cast<Status>(value.intValue()));
        }
    }
    permission.setPrompt(
        [question = std::move(question)](const std::string& applicationId, std::function<void(bool granted)> answer) {
            // Looked up when the question is asked, not at install, so a name set in between is
            // still shown.
            const std::string name = displayName(applicationId);
            if (question) {
                question(name, std::move(answer));
            } else {
                askWithAlert(name, std::move(answer));
            }
        });
    permission.setAnswerObserver([](const std::string& applicationId, Status status) {
        // An undecided status is not written, so it cannot replace an answer already stored.
        if (status != Status::Denied && status != Status::Authorized) {
            return;
        }
        // The dictionary is read again, changed in one entry and written back whole, which keeps
        // the answers about other applications.
        fnd::Dictionary answers = storedAnswers();
        answers[applicationId] = fnd::Value(static_cast<int64_t>(status));
        fnd::UserDefaults::standardUserDefaults()->setDictionary(kStoredAnswersKey, answers);
    });
}

void OVAutomationPermissionPrompt::remove(sys::AutomationPermission& permission) {
    permission.setPrompt(nullptr);
    permission.setAnswerObserver(nullptr);
}

void OVAutomationPermissionPrompt::forgetStoredAnswer(const std::string& applicationId) {
    fnd::Dictionary answers = storedAnswers();
    // Writes only if there was an entry to erase. This changes the defaults alone; no permission
    // object is told.
    if (answers.erase(applicationId) > 0) {
        fnd::UserDefaults::standardUserDefaults()->setDictionary(kStoredAnswersKey, answers);
    }
}

void OVAutomationPermissionPrompt::setDisplayName(const std::string& applicationId, const std::string& name) {
    displayNames()[applicationId] = name;
}

std::string OVAutomationPermissionPrompt::displayName(const std::string& applicationId) {
    const auto found = displayNames().find(applicationId);
    return found == displayNames().end() ? applicationId : found->second;
}
