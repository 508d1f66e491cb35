/*
 * Registers the settings transformer at launch, before completion() reports the service done. Its
 * first function scrambles data, the second restores it, each with a fresh default LTQuickPlay.
 */
#include "app/core/OVCoreDataService.h"

#include "engine/effects/LTQuickPlay.h"
#include "app/settings/OVDictionaryTransformer.h"

void OVCoreDataService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    registerDictionaryTransformer();
    completion();
}

void OVCoreDataService::registerDictionaryTransformer() {
    OVDictionaryTransformer::registerTransformer(std::make_shared<const OVDictionaryTransformer>(
        [](const fnd::Data& data) { return LTQuickPlay().playerData(data); },
        [](const fnd::Data& data) { return LTQuickPlay().pauseData(data); }));
}
