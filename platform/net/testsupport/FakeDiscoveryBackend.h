#pragma once

#include "platform/net/DiscoveryBackend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net::test {

// An in-process registry in place of the daemon, shared by every NetService and NetServiceBrowser of the test
// (install it with DiscoveryBackend::setShared). Reports go through the main run loop, in the common modes; delays
// count on Clock::current(), so a ManualClock drives them. Every service resolves to 127.0.0.1 and its port.
class FakeDiscoveryBackend : public DiscoveryBackend, public std::enable_shared_from_this<FakeDiscoveryBackend> {
public:
    using Instance = std::pair<int, int>; // (interface index, protocol 4 or 6)
    static constexpr const char* kHostName = "fake-host.local";

    struct Registration {
        std::string name;
        std::string type;
        uint16_t port = 0;
        bool published = false; // by a NetService of this process, not by another host
    };

    FakeDiscoveryBackend();
    ~FakeDiscoveryBackend() override;

    std::unique_ptr<Operation> publish(const std::string& name, const std::string& type, const std::string& domain,
                                       uint16_t port, PublishHandlers handlers) override;
    std::unique_ptr<Operation> browse(const std::string& type, const std::string& domain,
                                      BrowseHandlers handlers) override;
    std::unique_ptr<Operation> resolve(const std::string& name, const std::string& type, const std::string& domain,
                                       ResolveHandlers handlers) override;

    // Where services published from now on are seen (default: interface 1 over IPv4).
    void setInstances(std::vector<Instance> instances);
    // A service of another host: browsable, resolvable, and a collision for a publication of its name.
    void addRemoteService(const std::string& name, const std::string& type, uint16_t port,
                          std::vector<Instance> instances = {{1, 4}});
    // Changes where a registered service is seen; an empty list makes it vanish.
    void setServiceInstances(const std::string& name, const std::string& type, std::vector<Instance> instances);
    void removeRemoteService(const std::string& name, const std::string& type);

    // The next publication, search or resolution fails with `error` (for a publication: without any alternative).
    void failNextPublish(DiscoveryError error) { failPublish_ = error; }
    void failNextSearch(DiscoveryError error) { failSearch_ = error; }
    void failNextResolve(DiscoveryError error) { failResolve_ = error; }
    // Seconds before a resolution answers (0: at the next pass of the run loop).
    void setResolveDelay(double seconds) { resolveDelay_ = seconds; }
    // Resolutions never answer, as for a service that went quiet: the caller's time-out ends them.
    void setResolvesNever(bool never) { resolvesNever_ = never; }
    // A daemon outage: while stopped, the registry is empty and nothing is reported; on return publications
    // register again and searches start over.
    void setDaemonRunning(bool running);

    std::vector<Registration> registrations() const;
    std::optional<Registration> registration(const std::string& name, const std::string& type) const;
    // Operations not yet withdrawn, of every kind.
    std::size_t liveOperations() const { return operations_.size(); }

private:
    enum class Kind { Publish, Browse, Resolve };
    struct Entry {
        uint16_t port = 0;
        std::vector<Instance> instances;
        uint64_t owner = 0; // the publishing operation, 0 for another host's service
    };
    struct Op {
        Kind kind = Kind::Publish;
        std::string name;
        std::string type;
        uint16_t port = 0;
        bool registered = false;
        PublishHandlers publish;
        BrowseHandlers browse;
        ResolveHandlers resolve;
    };
    class Handle;
    using Key = std::pair<std::string, std::string>; // (name, type)

    void withdraw(uint64_t id);
    void registerPublication(uint64_t id, bool isReturn);
    void insert(const Key& key, Entry entry);
    void erase(const Key& key);
    void announce(const Key& key, const std::vector<Instance>& instances, bool added);
    // Calls `call` with the operation `id` on the run loop, unless the operation is gone by then.
    void post(uint64_t id, std::function<void(Op&)> call, double delay = 0);
    std::unique_ptr<Operation> handle(uint64_t id);

    std::map<uint64_t, Op> operations_;
    std::map<Key, Entry> registry_;
    std::map<Key, Entry> remote_;
    std::vector<Instance> instances_{{1, 4}};
    uint64_t nextId_ = 1;
    bool running_ = true;
    std::optional<DiscoveryError> failPublish_;
    std::optional<DiscoveryError> failSearch_;
    std::optional<DiscoveryError> failResolve_;
    double resolveDelay_ = 0;
    bool resolvesNever_ = false;
};

} // namespace net::test
