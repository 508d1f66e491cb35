#pragma once

#include "app/core/ApplicationService.h"
#include "platform/foundation/NotificationCenter.h"

#include <memory>

// The director's place in the service chain: shows the effect-interrupted notice when the director interrupts
// effects, starts the link to the helper program and, at quit, ends the audio side.
class OVOrvoDirectorService : public ApplicationService {
public:
    OVOrvoDirectorService();
    ~OVOrvoDirectorService() override;

    std::string_view serviceName() const override { return "OVOrvoDirectorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void applicationWillTerminate(const Notification& notification) override;

    void didInterruptEffectWithNotification(const Notification& notification);

    // Takes the chain place of the core's own service, whose end step knows nothing of the audio side, and gives
    // the director its links to the program.
    static void install();

private:
    std::shared_ptr<fnd::NotificationCenter::Observation> interruptionObservation_;
};
