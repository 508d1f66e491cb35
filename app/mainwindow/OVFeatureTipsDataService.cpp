/*
 * Creates the shared feature-tips service on first use and announces a refresh by posting a
 * notification with the service as sender.
 */
#include "app/mainwindow/OVFeatureTipsDataService.h"

#include "platform/foundation/NotificationCenter.h"

std::shared_ptr<OVFeatureTipsDataService> OVFeatureTipsDataService::shared() {
    static const auto service = std::make_shared<OVFeatureTipsDataService>();
    return service;
}

void OVFeatureTipsDataService::refresh() {
    fnd::NotificationCenter::defaultCenter().post(kTipsDidRefreshNotification, this);
}
