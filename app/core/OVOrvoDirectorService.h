#pragma once

#include "app/core/ApplicationService.h"

#include <memory>

namespace core {

// Shows the effect-interrupted notice when the director interrupts effects, starts the link to the helper program
// and, at quit, runs the core's end step. The program replaces it with the director's own service
// (app/director), which ends the audio side.
class OVOrvoDirectorService : public ApplicationService {
public:
    OVOrvoDirectorService();
    ~OVOrvoDirectorService() override;

    std::string_view serviceName() const override { return "OVOrvoDirectorService"; }
    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;
    void applicationWillTerminate(const Notification& notification) override;

    void didInterruptEffectWithNotification(const Notification& notification);

private:
    std::shared_ptr<fnd::NotificationCenter::Observation> interruptionObservation_;
};

} // namespace core

using core::OVOrvoDirectorService;
