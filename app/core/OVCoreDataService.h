#pragma once

#include "app/core/ApplicationService.h"

// The first service: registers the value transformer of the settings store's dictionary and array attributes, so
// that the stores opened by later services can read and write them.
class OVCoreDataService : public ApplicationService {
public:
    std::string_view serviceName() const override { return "OVCoreDataService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

    // Registers one transformer scrambling with LTQuickPlay; also used where the stores open without the chain.
    static void registerDictionaryTransformer();
};
