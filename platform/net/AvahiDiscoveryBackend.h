#pragma once

#include "platform/net/DiscoveryBackend.h"

#include <memory>

namespace net {

// Discovery through the Avahi daemon, reached over D-Bus's system bus (DBUS_SYSTEM_BUS_ADDRESS is honoured), on
// the main run loop with no thread of its own. Made on the main thread. While the daemon is absent or restarting,
// publications and searches wait and come back by themselves; one log line tells of each outage. A name that
// collides is replaced by its next alternative (ServiceName::alternative) and registered again.
class AvahiDiscoveryBackend : public DiscoveryBackend {
public:
    // Alternatives tried for one publication before it fails with DiscoveryError::Collision.
    static constexpr int kMaximumAlternatives = 32;
    // Seconds between attempts when the system bus itself cannot be reached.
    static constexpr double kReconnectDelay = 2.0;

    AvahiDiscoveryBackend();
    ~AvahiDiscoveryBackend() override;

    std::unique_ptr<Operation> publish(const std::string& name, const std::string& type, const std::string& domain,
                                       uint16_t port, PublishHandlers handlers) override;
    std::unique_ptr<Operation> browse(const std::string& type, const std::string& domain,
                                      BrowseHandlers handlers) override;
    std::unique_ptr<Operation> resolve(const std::string& name, const std::string& type, const std::string& domain,
                                       ResolveHandlers handlers) override;

    // Whether the daemon is connected and serving now.
    bool isRunning() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace net
