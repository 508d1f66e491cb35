/*
 * Hands each opened link, in the order given, to the current LTInterAppNotification, whose
 * returned name is ignored. startService only connects the application to this path; the two
 * trigger methods work without it.
 */
#include "app/core/LTInterAppNotificationService.h"

#include "platform/ui/Application.h"

LTInterAppNotificationService& LTInterAppNotificationService::shared() {
    static LTInterAppNotificationService service;
    return service;
}

LTInterAppNotificationService::LTInterAppNotificationService()
    : notificationHandler_(std::make_shared<LTInterAppNotification>()) {}

void LTInterAppNotificationService::startService() {
    ui::Application::shared().setURLEventHandler([this](const std::string& url) { didTriggerURLSchemeEvent(url); });
    started_ = true;
}

void LTInterAppNotificationService::setNotificationHandler(std::shared_ptr<LTInterAppNotification> handler) {
    notificationHandler_ = std::move(handler);
}

void LTInterAppNotificationService::didTriggerURLSchemeEvents(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
        didTriggerURLSchemeEvent(url);
    }
}

void LTInterAppNotificationService::didTriggerURLSchemeEvent(std::string_view url) {
    // With a null handler set, links are dropped without a notification or a log line.
    if (notificationHandler_) {
        notificationHandler_->didTriggerURLSchemeEvent(url);
    }
}
