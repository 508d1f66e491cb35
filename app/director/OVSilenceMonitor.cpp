/*
 * Makes the product's silence monitor by holding an OVSilentObserver on the capture device by
 * value: the four monitor calls pass straight to it, and it is destroyed together with the
 * monitor.
 */
#include "app/director/OVSilenceMonitor.h"

namespace {

class SilentObserverMonitor final : public OVSilenceMonitor {
public:
    explicit SilentObserverMonitor(hal::ObjectID device) : observer_(device) {}
    void startMonitor() override { observer_.startMonitor(); }
    void pauseMonitor() override { observer_.pauseMonitor(); }
    void resumeMonitor() override { observer_.resumeMonitor(); }
    void stopMonitor() override { observer_.stopMonitor(); }

private:
    OVSilentObserver observer_;
};

} // namespace

std::unique_ptr<OVSilenceMonitor> OVSilenceMonitor::silentObserver(hal::ObjectID captureDevice) {
    return std::make_unique<SilentObserverMonitor>(captureDevice);
}
