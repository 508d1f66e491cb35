/*
 * Publishes, browses for and resolves network services through avahi-daemon, driven by the main
 * run loop. One State, shared by the backend and its operations, owns the Avahi client and knows
 * the live operations. Its clientChanged() turns the client's states into calls on them: attach()
 * when the daemon runs, hostRenaming() while the host name is unsettled, forget() when the client
 * fails. A failed client is replaced from a timer, and the operations then attach to the new one,
 * so they outlast an outage. Handlers may destroy the operation that calls them, so a member is
 * not touched after such a call.
 */
#include "platform/net/AvahiDiscoveryBackend.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/net/AvahiRunLoopPoll.h"
#include "platform/net/ServiceName.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>

#include <set>

namespace net {

namespace {

constexpr const char* kLogComponent = "net";
// Seconds before a resolution the daemon gave up on is asked again.
constexpr double kResolveRetryDelay = 1.0;

// Avahi's separate codes for malformed names, types, ports and the like become one BadArgument; a
// code not listed here becomes Unknown.
DiscoveryError discoveryError(int avahiError) {
    switch (avahiError) {
    case AVAHI_ERR_COLLISION:
        return DiscoveryError::Collision;
    case AVAHI_ERR_NOT_FOUND:
        return DiscoveryError::NotFound;
    case AVAHI_ERR_TIMEOUT:
        return DiscoveryError::TimedOut;
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_PORT:
    case AVAHI_ERR_INVALID_ARGUMENT:
    case AVAHI_ERR_INVALID_FLAGS:
    case AVAHI_ERR_INVALID_INTERFACE:
    case AVAHI_ERR_INVALID_PROTOCOL:
        return DiscoveryError::BadArgument;
    default:
        return DiscoveryError::Unknown;
    }
}

// The daemon's default domain is "local"; naming it explicitly would make a second, wide-area-looking lookup.
const char* avahiDomain(const std::string& domain) {
    return domain == "local" ? nullptr : domain.c_str();
}

} // namespace

// Something the client serves: it makes its Avahi object while the daemon runs and forgets it when the client goes.
class AvahiOperation : public DiscoveryBackend::Operation {
public:
    explicit AvahiOperation(std::shared_ptr<AvahiDiscoveryBackend::State> state);
    ~AvahiOperation() override;

    // The client is running: make the Avahi object if there is none.
    virtual void attach(AvahiClient* client) = 0;
    // The client went with every object it made; forget ours without freeing it.
    virtual void forget() = 0;
    // The daemon is back after an outage (before attach()).
    virtual void restarted() {}
    // The host name is being registered again: publications start over once it runs.
    virtual void hostRenaming() {}
    // attach() from the run loop, so that even a failure at once is never reported inside the starting call.
    void attachSoon();

protected:
    // Shared ownership keeps the client in existence until the last operation has freed its own
    // Avahi object.
    std::shared_ptr<AvahiDiscoveryBackend::State> state_;
    // Callbacks left with the run loop or a timer hold a weak reference to this and lock it before
    // they use the operation; it expires when the operation is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

struct AvahiDiscoveryBackend::State : std::enable_shared_from_this<State> {
    // The client's watches and timeouts come from this poll. The destructor's body frees the
    // client before members are destroyed, so the poll outlives it.
    AvahiRunLoopPoll poll{fnd::RunLoop::main()};
    // Stays set after a failure until reconnect() frees it, so running, and not this pointer,
    // tells whether the client can be used.
    AvahiClient* client = nullptr;
    bool running = false;
    // The client lost the daemon since it last ran: searches start over when it runs again.
    bool lostDaemon = false;
    bool outageLogged = false;
    std::shared_ptr<fnd::Timer> retry;
    // Not owned: an operation enters itself in its constructor and leaves in its destructor.
    std::set<AvahiOperation*> operations;

    ~State() {
        if (retry) {
            retry->invalidate();
        }
        if (client != nullptr) {
            avahi_client_free(client);
        }
    }

    // With the no-fail flag Avahi makes a client even when no daemon is there and reports
    // AVAHI_CLIENT_CONNECTING; a null result is some other error and is tried again after
    // kReconnectDelay. A shared_ptr has to own this State already, because clientChanged() and
    // scheduleReconnect() take references from it.
    void connect() {
        int error = 0;
        AvahiClient* made = avahi_client_new(poll.api(), AVAHI_CLIENT_NO_FAIL, &State::clientChanged, this, &error);
        if (made == nullptr) {
            logOutage(avahi_strerror(error));
            scheduleReconnect(kReconnectDelay);
            return;
        }
        client = made;
    }

    void scheduleReconnect(double delay) {
        if (retry) {
            retry->invalidate();
        }
        // The timer holds State weakly, so a pending reconnect does not keep it alive once the
        // backend and its operations are gone.
        std::weak_ptr<State> weak = weak_from_this();
        retry = fnd::Timer::make(delay, false, [weak](fnd::Timer&) {
            if (auto state = weak.lock()) {
                state->reconnect();
            }
        });
        poll.loop().addTimer(retry, fnd::kRunLoopCommonModes);
    }

    void reconnect() {
        retry.reset();
        // Freeing a client also frees the groups, browsers and resolvers made with it; the
        // operations dropped their pointers in forget(), so nothing is freed twice. The pointer
        // has to be null before connect(), since clientChanged() adopts a new client only then and
        // ignores reports from others.
        if (client != nullptr) {
            avahi_client_free(client);
            client = nullptr;
        }
        connect();
    }

    void logOutage(const char* why) {
        // One notice is logged for each outage, however many attempts fail; running again resets
        // the flag.
        if (!outageLogged) {
            outageLogged = true;
            fnd::Log::writef(fnd::LogLevel::Notice, kLogComponent,
                             "Service discovery waits for avahi-daemon (%s); publications and searches resume when it "
                             "returns",
                             why);
        }
    }

    void forEach(const std::function<void(AvahiOperation&)>& call) {
        // An operation's handler may end other operations: walk a copy and skip those gone meanwhile.
        const std::set<AvahiOperation*> snapshot = operations;
        for (AvahiOperation* operation : snapshot) {
            if (operations.contains(operation)) {
                call(*operation);
            }
        }
    }

    static void clientChanged(AvahiClient* changed, AvahiClientState clientState, void* userdata) {
        auto* state = static_cast<State*>(userdata);
        // The first report can come from inside avahi_client_new, before it returned the client.
        if (state->client == nullptr) {
            state->client = changed;
        }
        if (changed != state->client) {
            return;
        }
        // A handler called below may release the backend and the last operation; this reference
        // keeps State valid until the function returns.
        std::shared_ptr<State> keep = state->shared_from_this();
        switch (clientState) {
        case AVAHI_CLIENT_S_RUNNING: {
            // Read before the flag is cleared. After an outage, restarted() reaches the operations
            // before the first attach(), so that owners hear of the new start ahead of new
            // results. The first run of the daemon makes no such call.
            const bool isRestart = state->lostDaemon;
            state->running = true;
            state->lostDaemon = false;
            state->outageLogged = false;
            if (isRestart) {
                state->forEach([](AvahiOperation& operation) { operation.restarted(); });
            }
            state->forEach([state](AvahiOperation& operation) {
                // Read again for each operation: once running is cleared during the walk, the rest
                // are left for the next time the client runs.
                if (state->running) {
                    operation.attach(state->client);
                }
            });
            break;
        }
        case AVAHI_CLIENT_S_REGISTERING:
        case AVAHI_CLIENT_S_COLLISION:
            // Entries made now would be dropped when the host name settles: wait for it to run.
            state->running = false;
            // Publications free their entry groups here and make new ones at the next run.
            // Searches and resolutions keep their objects, since the default hostRenaming() does
            // nothing and attach() skips an operation that has one.
            state->forEach([](AvahiOperation& operation) { operation.hostRenaming(); });
            break;
        case AVAHI_CLIENT_CONNECTING:
            state->running = false;
            state->logOutage("not running");
            break;
        case AVAHI_CLIENT_FAILURE: {
            state->running = false;
            state->lostDaemon = true;
            // This has to come before the client is freed in reconnect(), because a pointer kept
            // past that would be freed again by the operation's destructor.
            state->forEach([](AvahiOperation& operation) { operation.forget(); });
            // The error chooses the delay. After a lost connection the new client is made on the
            // next timer pass, as it can wait for the daemon by itself; other errors wait
            // kReconnectDelay, so that a lasting fault does not become a tight loop.
            const int error = avahi_client_errno(changed);
            state->logOutage(avahi_strerror(error));
            // A client that lost the daemon stays failed: a new one (with the no-fail flag) waits for the daemon
            // to return. The old one is freed from the run loop, not from inside its own callback.
            state->scheduleReconnect(error == AVAHI_ERR_DISCONNECTED ? 0.0 : kReconnectDelay);
            break;
        }
        }
    }
};

AvahiOperation::AvahiOperation(std::shared_ptr<AvahiDiscoveryBackend::State> state) : state_(std::move(state)) {
    state_->operations.insert(this);
}

// The derived destructor has freed its Avahi object by now. state_ is released after this body
// and, if this was the last owner, takes the client with it.
AvahiOperation::~AvahiOperation() {
    state_->operations.erase(this);
}

// If the client is not running when the loop gets here, nothing is lost: the operation is in
// State's set, and clientChanged() attaches it later. If that happened first, attach() finds its
// object and returns.
void AvahiOperation::attachSoon() {
    std::weak_ptr<bool> token = alive_;
    state_->poll.loop().perform(
        [this, token] {
            if (token.lock() && state_->running) {
                attach(state_->client);
            }
        },
        {fnd::kRunLoopCommonModes});
}

namespace {

using State = AvahiDiscoveryBackend::State;

// Keeps one service announced through an entry group. A name that is already taken is replaced by
// an alternative, whether the collision shows while adding the service or later from the network,
// and the published handler gets the name that was finally used.
class AvahiPublication : public AvahiOperation {
public:
    AvahiPublication(std::shared_ptr<State> state, std::string name, std::string type, std::string domain,
                     uint16_t port, DiscoveryBackend::PublishHandlers handlers)
        : AvahiOperation(std::move(state)), name_(std::move(name)), type_(std::move(type)), domain_(std::move(domain)),
          port_(port), handlers_(std::move(handlers)) {}

    ~AvahiPublication() override {
        if (group_ != nullptr) {
            avahi_entry_group_free(group_);
        }
    }

    void attach(AvahiClient* client) override {
        if (group_ != nullptr) {
            return;
        }
        group_ = avahi_entry_group_new(client, &AvahiPublication::groupChanged, this);
        if (group_ == nullptr) {
            fail(discoveryError(avahi_client_errno(client)));
            return;
        }
        register_();
    }

    void forget() override { group_ = nullptr; }

    // The name and the count of alternatives stay, so the next attach() goes on with the name
    // reached so far.
    void hostRenaming() override {
        if (group_ != nullptr) {
            avahi_entry_group_free(group_);
            group_ = nullptr;
        }
    }

private:
    // Adds the service under name_, moving to another name for as long as the daemon reports a
    // collision; moveToAlternative() bounds the loop. A different error ends the attempt through
    // fail(), which may destroy this, so the function returns at once.
    void register_() {
        for (;;) {
            const int result = avahi_entry_group_add_service(
                group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, static_cast<AvahiPublishFlags>(0), name_.c_str(),
                type_.c_str(), avahiDomain(domain_), nullptr, port_, nullptr);
            if (result == AVAHI_ERR_COLLISION) {
                // Another client of this daemon holds the name.
                if (!moveToAlternative()) {
                    return;
                }
                continue;
            }
            if (result < 0) {
                fail(discoveryError(result));
                return;
            }
            break;
        }
        // Entries are announced only once the group is committed. Success here means that
        // registration began; groupChanged() reports the outcome.
        const int committed = avahi_entry_group_commit(group_);
        if (committed < 0) {
            fail(discoveryError(committed));
        }
    }

    bool moveToAlternative() {
        // The count covers the whole life of the publication and is not reset by a new group.
        // Exactly kMaximumAlternatives renames are allowed, and the collision after that is
        // reported as a failure.
        if (++alternatives_ > AvahiDiscoveryBackend::kMaximumAlternatives) {
            fail(DiscoveryError::Collision);
            return false;
        }
        name_ = ServiceName::alternative(name_);
        return true;
    }

    void fail(DiscoveryError error) {
        // The group goes before the handler is called, since this may no longer exist afterwards.
        // An operation that its owner keeps stays in State's set with no group, so attach() tries
        // again the next time the client runs.
        if (group_ != nullptr) {
            avahi_entry_group_free(group_);
            group_ = nullptr;
        }
        if (handlers_.failed) {
            handlers_.failed(error); // may destroy this
        }
    }

    static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState groupState, void* userdata) {
        auto* self = static_cast<AvahiPublication*>(userdata);
        if (self->group_ == nullptr) {
            self->group_ = group; // the first report can come from inside avahi_entry_group_new
        }
        // Reports of a group that is no longer the current one are ignored.
        if (group != self->group_) {
            return;
        }
        switch (groupState) {
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            if (self->handlers_.published) {
                self->handlers_.published(self->name_); // may destroy self
            }
            break;
        case AVAHI_ENTRY_GROUP_COLLISION:
            // Another host announced the name.
            if (self->moveToAlternative()) {
                // The reset removes the entry with the old name but keeps the group, so that
                // register_() can add and commit the new name in it.
                avahi_entry_group_reset(self->group_);
                self->register_();
            }
            break;
        case AVAHI_ENTRY_GROUP_FAILURE:
            self->fail(discoveryError(avahi_client_errno(avahi_entry_group_get_client(group))));
            break;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
        case AVAHI_ENTRY_GROUP_REGISTERING:
            break;
        }
    }

    std::string name_;
    const std::string type_;
    const std::string domain_;
    const uint16_t port_;
    DiscoveryBackend::PublishHandlers handlers_;
    AvahiEntryGroup* group_ = nullptr;
    int alternatives_ = 0;
};

// Runs a browser until the operation is destroyed or the browser fails, passing each event on to
// its handler. With interface and protocol left open, a service seen on two interfaces, or over
// both IPv4 and IPv6, is reported once for each.
class AvahiSearch : public AvahiOperation {
public:
    AvahiSearch(std::shared_ptr<State> state, std::string type, std::string domain,
                DiscoveryBackend::BrowseHandlers handlers)
        : AvahiOperation(std::move(state)), type_(std::move(type)), domain_(std::move(domain)),
          handlers_(std::move(handlers)) {}

    ~AvahiSearch() override {
        if (browser_ != nullptr) {
            avahi_service_browser_free(browser_);
        }
    }

    void attach(AvahiClient* client) override {
        if (browser_ != nullptr) {
            return;
        }
        browser_ =
            avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type_.c_str(), avahiDomain(domain_),
                                      static_cast<AvahiLookupFlags>(0), &AvahiSearch::browserEvent, this);
        if (browser_ == nullptr) {
            fail(discoveryError(avahi_client_errno(client)));
        }
    }

    void forget() override { browser_ = nullptr; }

    // Comes after forget() and before attach(): the new browser will report the services it finds
    // as added, including those reported before the outage.
    void restarted() override {
        if (handlers_.restarted) {
            handlers_.restarted();
        }
    }

private:
    void fail(DiscoveryError error) {
        if (browser_ != nullptr) {
            avahi_service_browser_free(browser_);
            browser_ = nullptr;
        }
        if (handlers_.failed) {
            handlers_.failed(error); // may destroy this
        }
    }

    static void browserEvent(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                             AvahiLookupResultFlags /*flags*/, void* userdata) {
        auto* self = static_cast<AvahiSearch*>(userdata);
        if (self->browser_ == nullptr) {
            self->browser_ = browser;
        }
        if (browser != self->browser_) {
            return;
        }
        // Built only for added and removed services. Avahi passes null strings with some other
        // events, and a null becomes an empty string here.
        const auto instance = [&] {
            return ServiceInstance{static_cast<int>(interface), protocol == AVAHI_PROTO_INET6 ? 6 : 4,
                                   name != nullptr ? name : "", type != nullptr ? type : "",
                                   domain != nullptr ? domain : ""};
        };
        switch (event) {
        case AVAHI_BROWSER_NEW:
            if (self->handlers_.added) {
                self->handlers_.added(instance());
            }
            break;
        case AVAHI_BROWSER_REMOVE:
            if (self->handlers_.removed) {
                self->handlers_.removed(instance());
            }
            break;
        // The first answers are in; the browser stays and goes on reporting changes.
        case AVAHI_BROWSER_ALL_FOR_NOW:
            if (self->handlers_.allForNow) {
                self->handlers_.allForNow();
            }
            break;
        case AVAHI_BROWSER_FAILURE:
            self->fail(discoveryError(avahi_client_errno(avahi_service_browser_get_client(browser))));
            break;
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
        }
    }

    const std::string type_;
    const std::string domain_;
    DiscoveryBackend::BrowseHandlers handlers_;
    AvahiServiceBrowser* browser_ = nullptr;
};

// Looks up the host, IPv4 address and port of one service. The resolver is released at the first
// usable answer, so later changes are not followed. A lookup that finds nothing is repeated after
// kResolveRetryDelay until it succeeds, fails otherwise or the operation is destroyed.
class AvahiResolution : public AvahiOperation {
public:
    AvahiResolution(std::shared_ptr<State> state, std::string name, std::string type, std::string domain,
                    DiscoveryBackend::ResolveHandlers handlers)
        : AvahiOperation(std::move(state)), name_(std::move(name)), type_(std::move(type)), domain_(std::move(domain)),
          handlers_(std::move(handlers)) {}

    ~AvahiResolution() override {
        release();
        if (retry_) {
            retry_->invalidate();
        }
    }

    void attach(AvahiClient* client) override {
        if (resolver_ != nullptr) {
            return;
        }
        resolver_ = avahi_service_resolver_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name_.c_str(),
                                               type_.c_str(), avahiDomain(domain_), AVAHI_PROTO_INET,
                                               static_cast<AvahiLookupFlags>(0), &AvahiResolution::resolverEvent, this);
        if (resolver_ == nullptr) {
            const DiscoveryError error = discoveryError(avahi_client_errno(client));
            if (handlers_.failed) {
                handlers_.failed(error); // may destroy this
            }
        }
    }

    // A retry timer may still be pending; it checks running before it attaches, so it can stay.
    void forget() override { resolver_ = nullptr; }

private:
    void release() {
        if (resolver_ != nullptr) {
            avahi_service_resolver_free(resolver_);
            resolver_ = nullptr;
        }
    }

    static void resolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex /*interface*/, AvahiProtocol /*protocol*/,
                              AvahiResolverEvent event, const char* /*name*/, const char* /*type*/,
                              const char* /*domain*/, const char* hostName, const AvahiAddress* address, uint16_t port,
                              AvahiStringList* /*txt*/, AvahiLookupResultFlags /*flags*/, void* userdata) {
        auto* self = static_cast<AvahiResolution*>(userdata);
        if (self->resolver_ == nullptr) {
            self->resolver_ = resolver;
        }
        if (resolver != self->resolver_) {
            return;
        }
        if (event == AVAHI_RESOLVER_FOUND && address != nullptr && address->proto == AVAHI_PROTO_INET) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            // The answer is put together before release(), because the host name and address
            // belong to the resolver's callback.
            ResolvedService result{hostName != nullptr ? hostName : "", {text}, port};
            self->release();
            if (self->handlers_.resolved) {
                self->handlers_.resolved(result); // may destroy self
            }
            return;
        }
        // Read before release(), since the client is reached through the resolver.
        // AVAHI_ERR_TIMEOUT and AVAHI_ERR_NOT_FOUND go on to the retry, as does an answer without
        // an IPv4 address; AVAHI_ERR_INVALID_SERVICE_TYPE, for example, is reported at once as
        // BadArgument.
        const int error = avahi_client_errno(avahi_service_resolver_get_client(resolver));
        if (event == AVAHI_RESOLVER_FAILURE && error != AVAHI_ERR_TIMEOUT && error != AVAHI_ERR_NOT_FOUND) {
            self->release();
            if (self->handlers_.failed) {
                self->handlers_.failed(discoveryError(error)); // may destroy self
            }
            return;
        }
        // The daemon gave up (or found no IPv4 address) before the caller did: the caller owns the time-out, so
        // ask again a little later, from the run loop rather than from inside the resolver's own callback.
        self->release();
        self->retryLater();
    }

    void retryLater() {
        if (retry_) {
            retry_->invalidate();
        }
        std::weak_ptr<bool> token = alive_;
        // If the daemon is away when the timer fires, the next running state attaches the
        // operation instead. If that has happened already, attach() sees the resolver and makes no
        // second one.
        retry_ = fnd::Timer::make(kResolveRetryDelay, false, [this, token](fnd::Timer&) {
            if (token.lock() && state_->running) {
                attach(state_->client);
            }
        });
        state_->poll.loop().addTimer(retry_, fnd::kRunLoopCommonModes);
    }

    const std::string name_;
    const std::string type_;
    const std::string domain_;
    DiscoveryBackend::ResolveHandlers handlers_;
    AvahiServiceResolver* resolver_ = nullptr;
    std::shared_ptr<fnd::Timer> retry_;
};

} // namespace

AvahiDiscoveryBackend::AvahiDiscoveryBackend() : state_(std::make_shared<State>()) {
    // Not done in State's own constructor, because connect() needs the shared_ptr that make_shared
    // has only now set up.
    state_->connect();
}

// Operations that outlive the backend keep State, and with it the client, and go on working.
AvahiDiscoveryBackend::~AvahiDiscoveryBackend() = default;

bool AvahiDiscoveryBackend::isRunning() const {
    return state_->running;
}

std::unique_ptr<DiscoveryBackend::Operation> AvahiDiscoveryBackend::publish(const std::string& name,
                                                                            const std::string& type,
                                                                            const std::string& domain, uint16_t port,
                                                                            PublishHandlers handlers) {
    // The operation is returned before a handler of its own can be called, so the caller can store
    // it first; destroying it withdraws the service.
    auto operation = std::make_unique<AvahiPublication>(state_, name, type, domain, port, std::move(handlers));
    operation->attachSoon();
    return operation;
}

std::unique_ptr<DiscoveryBackend::Operation>
AvahiDiscoveryBackend::browse(const std::string& type, const std::string& domain, BrowseHandlers handlers) {
    // Destroying the returned operation ends the search and drops an attach still waiting in the
    // run loop.
    auto operation = std::make_unique<AvahiSearch>(state_, type, domain, std::move(handlers));
    operation->attachSoon();
    return operation;
}

std::unique_ptr<DiscoveryBackend::Operation> AvahiDiscoveryBackend::resolve(const std::string& name,
                                                                            const std::string& type,
                                                                            const std::string& domain,
                                                                            ResolveHandlers handlers) {
    // There is no time-out here: the caller ends a lookup that takes too long by destroying the
    // operation.
    auto operation = std::make_unique<AvahiResolution>(state_, name, type, domain, std::move(handlers));
    operation->attachSoon();
    return operation;
}

} // namespace net
