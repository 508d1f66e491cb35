/*
 * Builds the HTTP session for radio requests and keeps its access token fresh. The constructor
 * settles once whether the settings are usable and wires the session's adapter and retrier to
 * match. make() then gives the handler a callback into refreshAccessToken(), which sends a token
 * form, stores the tokens of the answer and reports through its completion. The shared manager is
 * guarded by a mutex; the token state has no lock and belongs to the main thread.
 */
#include "app/radio/NetworkManager.h"

#include "app/radio/OAuth2Handler.h"
#include "app/radio/PKCS12.h"
#include "app/radio/RadiolineAuthDetail.h"
#include "app/radio/RadiolineRequests.h"
#include "app/settings/OVConfig.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/net/HttpTask.h"
#include "platform/net/Reachability.h"

#include <mutex>
#include <utility>

namespace {

constexpr const char* kLogComponent = "NetworkManager";
// A client certificate with its chain is a few kilobytes.
constexpr size_t kCertificateReadLimit = size_t{1} << 20;

// The mutex guards the pointer only, not the manager behind it.
struct SharedManager {
    std::mutex mutex;
    std::shared_ptr<NetworkManager> manager;
};

SharedManager& sharedManager() {
    static SharedManager state;
    return state;
}

} // namespace

// The handler's refresh callback cannot be set here: weak_from_this() stays empty until a
// shared_ptr owns the object, so make() does it afterwards.
NetworkManager::NetworkManager(Key, Options options)
    : handler_(options.handler ? std::move(options.handler) : OAuth2Handler::shared()),
      reachability_(options.reachability) {
    net::HttpSessionConfiguration session;
    // One value limits both the connection and the whole request; zero or less leaves both
    // defaults in place.
    if (options.timeout > 0) {
        session.connectTimeout = options.timeout;
        session.timeout = options.timeout;
    }
    if (!options.configuration) {
        unavailableError_ = fnd::Error::make(kErrorDomain, kUnavailableError,
                                             "The radio service is unavailable: its settings are missing");
    } else {
        RadioServiceConfiguration& configuration = *options.configuration;
        tokenBaseURL_ = std::move(configuration.tokenBaseURL);
        catalogueBaseURL_ = std::move(configuration.catalogueBaseURL);
        clientIdentifier_ = std::move(configuration.clientIdentifier);
        session.additionalTrustAnchorsPem = std::move(configuration.trustAnchorsPem);
        const std::string& path = configuration.clientCertificatePath;
        // An empty path takes the same branch as an unreadable file without touching the disk. The
        // "no file" error only selects that branch; callers get the one made below.
        auto contents = path.empty() ? fnd::Expected<fnd::Data>(fnd::Error::make(kErrorDomain, 0, "no file"))
                                     : fnd::FileSystem::read(path, kCertificateReadLimit);
        if (!contents) {
            fnd::Log::error(kLogComponent, "The radio service's client certificate " + path + " cannot be read");
            unavailableError_ = fnd::Error::make(kErrorDomain, kClientCertificateError,
                                                 "The radio service's client certificate cannot be read");
        } else {
            // Kept even when the import fails, so pkcs12() can be non-null on an unavailable
            // manager.
            pkcs12_ = std::make_unique<PKCS12>(*contents, configuration.clientCertificatePassPhrase);
            // Both are checked: an import that reports no error but yields no identity counts as a
            // failure too.
            if (pkcs12_->securityError() != 0 || !pkcs12_->identity()) {
                fnd::Log::error(kLogComponent, "The radio service's client certificate " + path +
                                                   " does not import: " + pkcs12_->failureDescription());
                unavailableError_ = fnd::Error::make(kErrorDomain, kClientCertificateError,
                                                     "The radio service's client certificate does not import");
            } else {
                session.clientIdentity = pkcs12_->identity();
            }
        }
    }

    // Without a usable identity the service would refuse us anyway: fail every request before it leaves, so no
    // bearer token or identifier goes out on a connection that cannot be the right one.
    if (unavailableError_) {
        // The error is copied into the closure because sessionManager() hands out shared
        // ownership, so the session may outlive this manager.
        session.adapter = [error = *unavailableError_](net::HttpRequest) -> fnd::Expected<net::HttpRequest> {
            return error;
        };
    } else {
        session.adapter = handler_->adapter();
        session.retrier = handler_->retrier();
    }
    session_ = std::make_shared<net::HttpSession>(std::move(session));
}

// Defaulted here, where PKCS12 is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
NetworkManager::~NetworkManager() = default;

// The lock is held while the manager is built, so two first callers cannot build two. The mutex is
// not recursive: nothing reached from make() may call shared() or setShared().
std::shared_ptr<NetworkManager> NetworkManager::shared() {
    SharedManager& state = sharedManager();
    std::lock_guard lock(state.mutex);
    if (!state.manager) {
        Options options;
        options.configuration = OVConfig::radioServiceConfiguration();
        state.manager = make(std::move(options));
    }
    return state.manager;
}

void NetworkManager::setShared(std::shared_ptr<NetworkManager> manager) {
    SharedManager& state = sharedManager();
    std::lock_guard lock(state.mutex);
    state.manager = std::move(manager);
}

std::shared_ptr<NetworkManager> NetworkManager::make(Options options) {
    auto manager = std::make_shared<NetworkManager>(Key(), std::move(options));
    // The handler asks the manager for a token; it holds it weakly, as the manager owns the session it serves.
    if (manager->isAvailable()) {
        // An unavailable manager skips this and leaves the handler's configuration as it was,
        // which matters when the handler is the shared one.
        manager->handler_->configure(manager->catalogueBaseURL_, manager->tokenBaseURL_,
                                     [weak = std::weak_ptr<NetworkManager>(manager)](
                                         std::function<void(bool)> completion) {
                                         if (auto self = weak.lock()) {
                                             self->refreshAccessToken(std::move(completion));
                                         } else {
                                             // Still answered when the manager is gone, or
                                             // requests waiting for the refresh would never
                                             // finish.
                                             completion(false);
                                         }
                                     });
    }
    return manager;
}

std::shared_ptr<net::HttpTask> NetworkManager::request(net::HttpRequest request,
                                                       net::HttpSession::Completion completion) const {
    return session_->dataTask(std::move(request), std::move(completion));
}

// The pointer is not owned: whoever passed it in must keep it alive as long as the manager is
// used.
net::Reachability& NetworkManager::reachability() const {
    return reachability_ ? *reachability_ : net::Reachability::shared();
}

// Calls are not merged here: each starts its own request and replaces request_. Sharing one
// refresh among several refusals is up to the caller.
void NetworkManager::refreshAccessToken(std::function<void(bool)> completion) {
    const RadiolineRequests token =
        refreshToken_ ? RadiolineRequests::refreshToken(*refreshToken_) : RadiolineRequests::authToken();
    // Weak, since the manager keeps the request in request_ and a strong capture could tie the two
    // in a cycle.
    auto weak = weak_from_this();
    request_ = token.performRequest(
        session_, tokenBaseURL_, catalogueBaseURL_, clientIdentifier_,
        [weak, completion](std::shared_ptr<RadiolineObject> record, std::optional<fnd::Error>) {
            auto self = weak.lock();
            auto detail = std::dynamic_pointer_cast<RadiolineAuthDetail>(record);
            // The cast gives null for a missing record as well as for one of another type, so both
            // end in the failure path and the error argument is not needed.
            if (self && detail) {
                self->refreshToken_ = detail->refreshToken();
                // Set before the completion runs: the completion lets the waiting requests go out
                // again, and they must find the new token.
                self->handler_->setAccessToken(detail->accessToken());
                completion(true);
                return;
            }
            fnd::Log::error(kLogComponent, "Error in response");
            // A refresh token the service refused once would be refused forever: start over with the first form.
            if (self) {
                self->refreshToken_.reset();
            }
            completion(false);
        });
    // On this path the completion is posted, not called in place, so it runs only after this
    // function has returned.
    if (!request_) {
        // No request could be made, so no answer will come: the waiting requests must still be told.
        fnd::DispatchQueue::main()->async([completion] { completion(false); });
    }
}
