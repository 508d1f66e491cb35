#pragma once

#include "platform/foundation/Expected.h"

#include <memory>
#include <string>

struct sd_bus;

namespace sys {

// One D-Bus connection serviced by the main thread's run loop, so that every handler of a back end runs on the main
// thread. Opened on an explicit address (tests' private buses) or the user's session or the system bus.
class BusConnection {
public:
    enum class Kind { System, Session };

    // An empty address opens the default bus of the kind.
    static fnd::Expected<std::unique_ptr<BusConnection>> open(Kind kind, const std::string& address);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    sd_bus* bus() const { return bus_; }
    // Sends what is queued and keeps the run-loop source listening for what the bus needs now. Call after sending.
    void flush();

    struct Watch;

private:
    explicit BusConnection(sd_bus* bus);
    void process();

    sd_bus* bus_ = nullptr;
    std::unique_ptr<Watch> watch_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "<text of errno>" for an sd-bus result.
std::string busErrorText(int result);

} // namespace sys
