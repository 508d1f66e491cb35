/*
 * Simulates a discovery daemon in memory. Publish, browse and resolve each store an operation
 * under a new id and return a handle whose destruction withdraws it. The registry holds the
 * services now visible, published here or added as remote, and changes made while the daemon runs
 * are announced to browse operations of the same type. Answers are posted to the main run loop,
 * not given inside the call. State is shared with those posted blocks without a lock, so calls
 * belong on the main thread. Stopping empties the registry but keeps operations and remote
 * services, from which a restart rebuilds it.
 */
#include "platform/net/testsupport/FakeDiscoveryBackend.h"

#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceName.h"

#include <algorithm>

namespace net::test {

// Ties an operation's life to its caller's handle. The weak pointer lets a handle outlive the
// backend, in which case its destruction does nothing.
class FakeDiscoveryBackend::Handle : public DiscoveryBackend::Operation {
public:
    Handle(std::weak_ptr<FakeDiscoveryBackend> backend, uint64_t id) : backend_(std::move(backend)), id_(id) {}
    ~Handle() override {
        if (auto backend = backend_.lock()) {
            backend->withdraw(id_);
        }
    }

private:
    std::weak_ptr<FakeDiscoveryBackend> backend_;
    uint64_t id_;
};

FakeDiscoveryBackend::FakeDiscoveryBackend() = default;
FakeDiscoveryBackend::~FakeDiscoveryBackend() = default;

// weak_from_this() needs the backend to be owned by a shared_ptr; otherwise the pointer is empty
// and the handle withdraws nothing.
std::unique_ptr<DiscoveryBackend::Operation> FakeDiscoveryBackend::handle(uint64_t id) {
    return std::make_unique<Handle>(weak_from_this(), id);
}

// Queues an answer that looks its operation up by id only on delivery, so an operation withdrawn
// in the meantime hears nothing, even if the answer was already queued.
void FakeDiscoveryBackend::post(uint64_t id, std::function<void(Op&)> call, double delay) {
    std::weak_ptr<FakeDiscoveryBackend> weak = weak_from_this();
    auto block = [weak, id, call = std::move(call)] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        auto it = self->operations_.find(id);
        if (it != self->operations_.end()) {
            call(it->second); // may withdraw the operation: nothing touches it afterwards
        }
    };
    if (delay > 0) {
        fnd::RunLoop::main().performAfterDelay(delay, std::move(block), {fnd::kRunLoopCommonModes});
    } else {
        // Even without a delay the call goes through the loop, so a caller on the main thread has
        // its handle before a handler runs.
        fnd::RunLoop::main().perform(std::move(block), {fnd::kRunLoopCommonModes});
    }
}

std::unique_ptr<DiscoveryBackend::Operation> FakeDiscoveryBackend::publish(const std::string& name,
                                                                           const std::string& type,
                                                                           const std::string& /*domain*/, uint16_t port,
                                                                           PublishHandlers handlers) {
    const uint64_t id = nextId_++;
    Op op;
    op.kind = Kind::Publish;
    op.name = name;
    op.type = type;
    op.port = port;
    op.publish = std::move(handlers);
    operations_.emplace(id, std::move(op));
    if (failPublish_) {
        // The exchange clears the prepared failure, so it hits one publish and the next proceeds
        // normally.
        const DiscoveryError error = *std::exchange(failPublish_, std::nullopt);
        post(id, [error](Op& o) { o.publish.failed(error); });
    } else if (running_) {
        // While the daemon is stopped this is skipped, and the operation stays unregistered until
        // setDaemonRunning(true) registers it.
        registerPublication(id, false);
    }
    return handle(id);
}

// Claims a free name for a publication. A clash needs both name and type to match, so one name can
// stand under two types. The name found replaces op.name, because withdraw() builds the registry
// key from it.
void FakeDiscoveryBackend::registerPublication(uint64_t id, bool isReturn) {
    Op& op = operations_.at(id);
    const std::string asked = op.name;
    while (registry_.contains({op.name, op.type})) {
        op.name = ServiceName::alternative(op.name);
    }
    op.registered = true;
    insert({op.name, op.type}, Entry{op.port, instances_, id});
    // Back after an outage under the same name, the service has nothing new to say; the NetService drops it too.
    if (!isReturn || op.name != asked) {
        post(id, [name = op.name](Op& o) { o.publish.published(name); });
    }
}

std::unique_ptr<DiscoveryBackend::Operation>
FakeDiscoveryBackend::browse(const std::string& type, const std::string& /*domain*/, BrowseHandlers handlers) {
    const uint64_t id = nextId_++;
    Op op;
    op.kind = Kind::Browse;
    op.type = type;
    op.browse = std::move(handlers);
    operations_.emplace(id, std::move(op));
    if (failSearch_) {
        const DiscoveryError error = *std::exchange(failSearch_, std::nullopt);
        post(id, [error](Op& o) { o.browse.failed(error); });
        return handle(id);
    }
    // Replays what is already registered, one report per instance, so a service with two instances
    // is added twice; allForNow then closes the list. While the daemon is stopped nothing is
    // posted, and the restart sends the list instead.
    if (running_) {
        for (const auto& [key, entry] : registry_) {
            if (key.second == type) {
                for (const Instance& instance : entry.instances) {
                    post(id, [instance, key](Op& o) {
                        o.browse.added({instance.first, instance.second, key.first, key.second, "local"});
                    });
                }
            }
        }
        post(id, [](Op& o) { o.browse.allForNow(); });
    }
    return handle(id);
}

std::unique_ptr<DiscoveryBackend::Operation> FakeDiscoveryBackend::resolve(const std::string& name,
                                                                           const std::string& type,
                                                                           const std::string& /*domain*/,
                                                                           ResolveHandlers handlers) {
    const uint64_t id = nextId_++;
    Op op;
    op.kind = Kind::Resolve;
    op.name = name;
    op.type = type;
    op.resolve = std::move(handlers);
    operations_.emplace(id, std::move(op));
    if (failResolve_) {
        const DiscoveryError error = *std::exchange(failResolve_, std::nullopt);
        // When resolvesNever_ is set instead, nothing is posted and the operation just waits for
        // its handle to go.
        post(id, [error](Op& o) { o.resolve.failed(error); });
    } else if (!resolvesNever_) {
        // The registry is searched on delivery, after resolveDelay_, so the port is the one valid
        // then, not at the time of the call. A strong capture would keep the backend alive while
        // the block is queued.
        std::weak_ptr<FakeDiscoveryBackend> weak = weak_from_this();
        post(
            id,
            [weak, name, type](Op& o) {
                // Not null here, since the block made by post() holds a strong reference during
                // this call.
                auto self = weak.lock();
                auto it = self->registry_.find({name, type});
                // A service that is not there (or a daemon that is away) leaves the caller to its time-out.
                if (it != self->registry_.end() && self->running_) {
                    o.resolve.resolved({kHostName, {"127.0.0.1"}, it->second.port});
                }
            },
            resolveDelay_);
    }
    return handle(id);
}

// Forgets an operation and takes its service off the registry; an unknown id is ignored. The
// operation is moved out first because its name and type are still needed after the erase.
void FakeDiscoveryBackend::withdraw(uint64_t id) {
    auto it = operations_.find(id);
    if (it == operations_.end()) {
        return;
    }
    const Op op = std::move(it->second);
    operations_.erase(it);
    if (op.kind == Kind::Publish && op.registered) {
        const Key key{op.name, op.type};
        auto entry = registry_.find(key);
        // The key may have passed to another entry, as when addRemoteService() overwrote it with
        // owner 0; that entry must stay.
        if (entry != registry_.end() && entry->second.owner == id) {
            erase(key);
        }
    }
}

void FakeDiscoveryBackend::insert(const Key& key, Entry entry) {
    // Copied before the entry is moved away, as the announcement still needs the list.
    const std::vector<Instance> instances = entry.instances;
    registry_[key] = std::move(entry);
    announce(key, instances, true);
}

void FakeDiscoveryBackend::erase(const Key& key) {
    auto it = registry_.find(key);
    if (it == registry_.end()) {
        return;
    }
    const std::vector<Instance> instances = it->second.instances;
    registry_.erase(it);
    announce(key, instances, false);
}

// Posts one report per instance to each browse operation of the type: two browsers and three
// instances make six. Handlers run later from the loop, so they cannot change operations_ during
// this iteration.
void FakeDiscoveryBackend::announce(const Key& key, const std::vector<Instance>& instances, bool added) {
    if (!running_) {
        return;
    }
    for (const auto& [id, op] : operations_) {
        if (op.kind != Kind::Browse || op.type != key.second) {
            continue;
        }
        for (const Instance& instance : instances) {
            post(id, [instance, key, added](Op& o) {
                const ServiceInstance seen{instance.first, instance.second, key.first, key.second, "local"};
                added ? o.browse.added(seen) : o.browse.removed(seen);
            });
        }
    }
}

// Applies to publications registered from now on, including those a restart registers again;
// entries already in the registry keep their instances.
void FakeDiscoveryBackend::setInstances(std::vector<Instance> instances) {
    instances_ = std::move(instances);
}

void FakeDiscoveryBackend::addRemoteService(const std::string& name, const std::string& type, uint16_t port,
                                            std::vector<Instance> instances) {
    // Owner 0 marks a service that no operation here published. The copy in remote_ is kept even
    // while the daemon is stopped, so a restart can bring the service in.
    Entry entry{port, std::move(instances), 0};
    remote_[{name, type}] = entry;
    if (running_) {
        insert({name, type}, std::move(entry));
    }
}

void FakeDiscoveryBackend::removeRemoteService(const std::string& name, const std::string& type) {
    // Without this the next restart would put the service back.
    remote_.erase({name, type});
    erase({name, type});
}

void FakeDiscoveryBackend::setServiceInstances(const std::string& name, const std::string& type,
                                               std::vector<Instance> instances) {
    const Key key{name, type};
    // The remembered copy changes too, so a new list given during an outage shows after the
    // restart, although the registry is empty until then.
    if (auto remote = remote_.find(key); remote != remote_.end()) {
        remote->second.instances = instances;
    }
    auto it = registry_.find(key);
    if (it == registry_.end()) {
        return;
    }
    // Only differences are reported: going from A, B to B, C adds C, then removes A, and says
    // nothing of B. Both lists must be built before the stored one is replaced.
    std::vector<Instance> gone;
    std::vector<Instance> come;
    for (const Instance& old : it->second.instances) {
        if (std::find(instances.begin(), instances.end(), old) == instances.end()) {
            gone.push_back(old);
        }
    }
    for (const Instance& now : instances) {
        if (std::find(it->second.instances.begin(), it->second.instances.end(), now) == it->second.instances.end()) {
            come.push_back(now);
        }
    }
    it->second.instances = instances;
    // Additions go first, so a browser following a move from one instance to another does not see
    // the service vanish in between.
    announce(key, come, true);
    announce(key, gone, false);
    if (instances.empty()) {
        registry_.erase(key);
    }
}

void FakeDiscoveryBackend::setDaemonRunning(bool running) {
    if (running == running_) {
        return;
    }
    // Browsers are not told of the loss; they learn of it from restarted() when the daemon
    // returns.
    if (!running) {
        running_ = false;
        registry_.clear();
        for (auto& [id, op] : operations_) {
            op.registered = false;
        }
        return;
    }
    running_ = true;
    // Remote services return before publications, so a publication whose name was taken by one
    // during the outage is renamed. They are written without an announcement because the browse
    // loop below lists them.
    for (const auto& [key, entry] : remote_) {
        registry_[key] = entry;
    }
    std::vector<uint64_t> ids;
    for (const auto& [id, op] : operations_) {
        ids.push_back(id);
    }
    for (uint64_t id : ids) {
        Op& op = operations_.at(id);
        if (op.kind == Kind::Publish) {
            registerPublication(id, true);
        }
    }
    // Runs after all publications are registered, so each browser's new list includes them under
    // their final names. restarted() comes before the list and allForNow() after it.
    for (uint64_t id : ids) {
        const Op& op = operations_.at(id);
        if (op.kind != Kind::Browse) {
            continue;
        }
        post(id, [](Op& o) { o.browse.restarted(); });
        for (const auto& [key, entry] : registry_) {
            if (key.second == op.type) {
                for (const Instance& instance : entry.instances) {
                    post(id, [instance, key](Op& o) {
                        o.browse.added({instance.first, instance.second, key.first, key.second, "local"});
                    });
                }
            }
        }
        post(id, [](Op& o) { o.browse.allForNow(); });
    }
}

std::vector<FakeDiscoveryBackend::Registration> FakeDiscoveryBackend::registrations() const {
    std::vector<Registration> result;
    for (const auto& [key, entry] : registry_) {
        // The last field is true for services published through this backend and false for remote
        // ones.
        result.push_back({key.first, key.second, entry.port, entry.owner != 0});
    }
    return result;
}

std::optional<FakeDiscoveryBackend::Registration> FakeDiscoveryBackend::registration(const std::string& name,
                                                                                     const std::string& type) const {
    auto it = registry_.find({name, type});
    if (it == registry_.end()) {
        return std::nullopt;
    }
    return Registration{name, type, it->second.port, it->second.owner != 0};
}

} // namespace net::test
