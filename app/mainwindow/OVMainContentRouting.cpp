/*
 * Supplies the main content's default routing, used as it stands when no router is installed.
 * Navigation and equalizer calls go on to OVRouterBase, tips come from the feature-tips service,
 * and quitting and links go to the application. Where a panel or page has no implementation here,
 * the methods log a line or build a simple placeholder view. Callers reach it through shared(),
 * which picks the object anew at each call.
 */
#include "app/mainwindow/OVMainContentRouting.h"

#include "app/core/OVRouterBase.h"
#include "app/devices/OrvoDeviceManager.h"
#include "app/effects/OVOrvoStateChangeAction.h"
#include "app/mainwindow/OVFeatureTipsDataService.h"
#include "app/mainwindow/OVSoftRenderFeatureController.h"
#include "app/mainwindow/OVToolTipService.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace {

// A function-local static is created on first use, so installing a router does not depend on the
// order in which globals are initialised.
std::shared_ptr<OVMainContentRouting>& installed() {
    static std::shared_ptr<OVMainContentRouting> routing;
    return routing;
}

} // namespace

OVMainContentRouting& OVMainContentRouting::shared() {
    // The fallback lives as long as the process, but an installed router may be released by
    // setShared, so do not keep the returned reference across such a call.
    static OVMainContentRouting alone;
    auto& routing = installed();
    return routing ? *routing : alone;
}

void OVMainContentRouting::setShared(std::shared_ptr<OVMainContentRouting> routing) {
    installed() = std::move(routing);
}

OVActiveScreen OVMainContentRouting::activeScreen() const {
    // Fixed answer: it does not follow the settings page, which isSettingsShown reports
    // separately.
    return OVActiveScreen::eMainScreen;
}

void OVMainContentRouting::showSetting(bool settingsPage, int section) {
    // The router takes a number for the page: 1 for the settings page, 0 otherwise.
    OVRouterBase::shared().showSetting(settingsPage ? 1 : 0, section);
}

bool OVMainContentRouting::isSettingsShown() const {
    return OVRouterBase::shared().isSettingsShown();
}

void OVMainContentRouting::returnToPreviousScreen() {
    OVRouterBase::shared().returnToPreviousScreen();
}

void OVMainContentRouting::showSettingsScreen(const std::string&, const std::string&, int, int section) {
    // Only the section is used; both strings and the first number are ignored, and the settings
    // page is always the one asked for.
    showSetting(true, section);
}

void OVMainContentRouting::showSurroundExtensionCommunicationWindowAt(ui::Point point, int64_t appearanceMode) {
    OVRouterBase::shared().showSurroundExtensionCommunicationWindowAt(point, appearanceMode);
}

void OVMainContentRouting::showFeatureTipsDescriptionWindowWithDescriptionNib(const std::string& nibName) {
    fnd::Log::info("mainwindow", "no window for the tip description '" + nibName + "'");
}

void OVMainContentRouting::showFeatureTipsInFullscreen() {
    fnd::Log::info("mainwindow", "no feature-tips page to show");
}

// Nothing to close, since showFeatureTipsInFullscreen above only logs.
void OVMainContentRouting::closeFeatureTips() {}

void OVMainContentRouting::terminate() {
    ui::Application::shared().terminate();
}

void OVMainContentRouting::openURL(const std::string& url) {
    ui::Application::shared().openURL(url);
}

std::optional<int64_t> OVMainContentRouting::featureTipsVersion() const {
    return OVFeatureTipsDataService::shared()->featureTipsVersion();
}

std::optional<std::vector<OVMainContentRouting::FeatureTip>> OVMainContentRouting::featureTips() const {
    // Binding a reference is sound although shared() returns a temporary pointer, because its
    // static keeps the service alive.
    const auto& loaded = OVFeatureTipsDataService::shared()->featureTipsArray();
    // Absent means that no list was loaded, which callers can tell from a loaded but empty list.
    if (!loaded) {
        return std::nullopt;
    }
    std::vector<FeatureTip> tips;
    for (const auto& tip : *loaded) {
        // Null entries are skipped, so the result can be shorter than the list: three entries with
        // one null give two tips.
        if (tip) {
            tips.push_back({tip->nibDescription, tip->learnMoreURLPath});
        }
    }
    return tips;
}

void OVMainContentRouting::registerToolTip(const std::string& identifier, ui::View& view,
                                           const std::string& description) {
    auto toolTip = std::make_shared<OVToolTip>();
    // A weak reference, so a registered tip does not keep its view alive.
    toolTip->viewElement = view.weak_from_this();
    toolTip->tipDescription = description;
    toolTip->identifier = identifier;
    OVToolTipService::shared()->registerToolTip(toolTip);
    // A view not held by a shared pointer cannot be reached through the tip; it gets its text here.
    view.setToolTip(description);
}

std::shared_ptr<ui::ViewController> OVMainContentRouting::makePreAmpPopOverContent(
    std::shared_ptr<OVPreampGainVM> model, std::function<void()> valueChanged) {
    // A registered panel class takes precedence and receives the model and callback; otherwise the
    // labelled 191 by 49 placeholder below is returned and both arguments go unused.
    if (auto panel = ui::ClassRegistry::make<OVPreAmpPopOverPanel>("OVPreAmpPopOverView")) {
        panel->setPreampGainVM(std::move(model));
        panel->setValueChanged(std::move(valueChanged));
        return panel;
    }
    auto controller = std::make_shared<ui::ViewController>();
    auto view = std::make_shared<ui::View>(ui::Rect{0, 0, 191, 49});
    auto label = ui::TextField::labelWithString("OVPreAmpPopOverView");
    label->setTextColor(ui::Color::white(0.6));
    label->setFrame({8, 16, 175, 16});
    view->addSubview(label);
    controller->setView(view);
    return controller;
}

std::shared_ptr<ui::View> OVMainContentRouting::makeProfilePickerView() {
    return std::make_shared<ui::View>();
}

std::shared_ptr<ui::View> OVMainContentRouting::makeSoftRenderFeatureView(const std::optional<std::string>& description) {
    auto controller = std::make_shared<OVSoftRenderFeatureController>();
    // The view is requested before the label is touched, since the label is an outlet that belongs
    // to the loaded interface.
    auto view = controller->view();
    // An absent description shows the class name instead; an empty string counts as present and is
    // shown as it is.
    controller->descriptionLabel->setStringValue(description.value_or("OVSoftRenderFeatureController"));
    return view;
}

OVDeviceAccessState OVMainContentRouting::deviceAccessState() const {
    return OrvoDeviceManager::shared()->isSystemwideEnabled();
}

void OVMainContentRouting::endEqualizerEditMode() {
    OVRouterBase::shared().endEqualizerEditMode();
}

bool OVMainContentRouting::switchEffectsOn() {
    OVOrvoStateChangeAction action(true);
    // Set before executeAction, which runs the change; the caller gets that call's own result.
    action.setWithShouldUpdateRemote(true);
    return action.executeAction();
}
