/*
 * Turns two notifications into a login and a rebuild of the browser's sources. A request for
 * unsupported radio starts a validator, whose end leads to a rebuild if the service is then
 * enabled; an account update leads to one if it is not. The data source is held weakly, so each
 * step does nothing once it is gone.
 */
#include "app/browser/OVRadioExtension.h"

#include "app/browser/OVRadioValidator.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

OVRadioExtension::OVRadioExtension(std::weak_ptr<OVRadioExtensionDataSource> datasource)
    : datasource_(std::move(datasource)) {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // Both callbacks capture a bare this, so the observations are kept for the destructor to
    // remove before the object goes away.
    unsupportedRadioObservation_ =
        center.addObserver(kDidSelectUnsupportedRadioNotification, nullptr, nullptr,
                           [this](const auto& notification) { didSelectUnSupportedRadioFeature(notification); });
    accountObservation_ = center.addObserver(kAccountUpdateNotification, nullptr, nullptr,
                                             [this](const auto& notification) { accountStateUpdated(notification); });
}

OVRadioExtension::~OVRadioExtension() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    center.remove(unsupportedRadioObservation_);
    center.remove(accountObservation_);
}

void OVRadioExtension::showRadioLogin() {
    ui::Window* window = ui::Application::shared().mainWindow();
    if (!window || !window->contentView()) {
        return;
    }
    auto datasource = datasource_.lock();
    if (!datasource || !datasource->isBrowserLoaded()) {
        return;
    }
    // Stored before validate runs, so loginFinished finds it to move out even if the answer comes
    // at once. The answer's flag is ignored: shouldEnableRadioService decides.
    radioValidator_ = OVRadioValidator::make();
    radioValidator_->validate([this](bool) { loginFinished(); });
}

void OVRadioExtension::didSelectUnSupportedRadioFeature(const fnd::NotificationCenter::Notification&) {
    showRadioLogin();
}

void OVRadioExtension::loginFinished() {
    // The validator is still on the stack that called us: keep it alive until this step returns.
    auto finished = std::move(radioValidator_);
    if (!shouldEnableRadioService()) {
        return;
    }
    if (auto datasource = datasource_.lock()) {
        datasource->rebuildSources(true);
    }
}

void OVRadioExtension::accountStateUpdated(const fnd::NotificationCenter::Notification&) {
    if (shouldEnableRadioService()) {
        return;
    }
    if (auto datasource = datasource_.lock()) {
        datasource->rebuildSources(false);
    }
}
