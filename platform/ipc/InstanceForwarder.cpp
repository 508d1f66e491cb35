/*
 * Settles at program start whether this process hands its work to a running instance or becomes
 * that instance. The arguments are first filtered into links and files; start then looks up the
 * holder of the open name and calls it, and tries to register the name itself only when no answer
 * comes. Items sent by another start reach the target through the server's handlers after a second
 * filtering, while this start's own items reach it through a task on the main queue. A start whose
 * call was answered holds no server and queues nothing.
 */
#include "platform/ipc/InstanceForwarder.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Application.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace ipc {

namespace {

constexpr const char* kLogComponent = "ipc";
// The sending start calls these names and the instance sets its handlers under them, so both sides
// must agree on the spelling.
constexpr const char* kOpenSelector = "openURLs:files:";
constexpr const char* kReopenSelector = "reopen";
// Two starts racing for the name: the loser looks the winner up again.
constexpr int kAttempts = 3;

// The length test comes first so that reading the character after the scheme stays in range.
// "LTORVO3D:x" has 10 characters and a colon at index 8, so it passes; "ltorvo3d" has only 8 and
// is refused.
bool isProductLink(std::string_view text) {
    const std::string_view scheme = InstanceForwarder::kScheme;
    if (text.size() <= scheme.size() || text.size() > InstanceForwarder::kMaximumItemSize ||
        text[scheme.size()] != ':') {
        return false;
    }
    for (size_t i = 0; i < scheme.size(); ++i) {
        // Only the text is lowered, so kScheme itself must stay in lower case. The cast is needed
        // because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) {
            return false;
        }
    }
    return text.find('\0') == std::string_view::npos;
}

// The absolute, resolved path of an existing regular file.
std::optional<std::string> regularFile(const std::string& path) {
    // realpath reads up to the first NUL, so a path with one inside would be resolved as a
    // different, shorter path.
    if (path.empty() || path.size() > InstanceForwarder::kMaximumItemSize || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    char buffer[PATH_MAX];
    struct stat status {};
    // Relative paths resolve against the working directory and symbolic links are followed, so a
    // link to a song yields the song's own path. Directories, devices and missing files yield
    // nothing.
    if (realpath(path.c_str(), buffer) == nullptr || stat(buffer, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return std::string(buffer);
}

// An empty list still becomes an empty array, so the open call carries both its arguments even
// when there are only links or only files.
fnd::Array stringsValue(const std::vector<std::string>& strings) {
    fnd::Array array;
    for (const std::string& string : strings) {
        array.emplace_back(string);
    }
    return array;
}

// Links go before files. An empty list causes no call, and a function the target leaves unset is
// skipped, because calling an empty std::function throws.
void deliver(const InstanceForwarder::Target& target, const InstanceForwarder::Items& items) {
    if (!items.urls.empty() && target.openURLs) {
        target.openURLs(items.urls);
    }
    if (!items.files.empty() && target.openFiles) {
        target.openFiles(items.files);
    }
}

} // namespace

std::string InstanceForwarder::openName() {
    const std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    const std::string identifier = bundle ? bundle->bundleIdentifier() : std::string();
    return (identifier.empty() ? fnd::Paths::applicationName() : identifier) + ".open";
}

InstanceForwarder::Target InstanceForwarder::applicationTarget() {
    return Target{
        [](const std::vector<std::string>& urls) { ui::Application::shared().openURLs(urls); },
        [](const std::vector<std::string>& paths) { ui::Application::shared().openFiles(paths); },
        [] { ui::Application::shared().reopen(); },
    };
}

InstanceForwarder::Items InstanceForwarder::itemsFromArguments(const std::vector<std::string>& arguments) {
    Items items;
    for (const std::string& argument : arguments) {
        // The bound counts links and files together, and reaching it ends the scan: 60 links and 4
        // files leave later arguments unread.
        if (items.urls.size() + items.files.size() >= kMaximumItems) {
            break;
        }
        // A path holding a colon counts only when it starts with a slash: "/a:b.mp3" is tried as a
        // file, "a:b.mp3" is not. An empty argument has no colon, so front() is never called on
        // it.
        if (isProductLink(argument)) {
            items.urls.push_back(argument);
        } else if (argument.find(':') == std::string::npos || argument.front() == '/') {
            // Other schemes ("file:", "javascript:") are never taken for paths.
            if (std::optional<std::string> file = regularFile(argument)) {
                items.files.push_back(std::move(*file));
            }
        }
    }
    return items;
}

// Runs in the instance on values from another process, so an element of the wrong type is skipped
// and the rest still count. Relative paths are refused here, since they would resolve against this
// process's working directory and not the sender's.
InstanceForwarder::Items InstanceForwarder::accepted(const fnd::Array& urls, const fnd::Array& files) {
    Items items;
    for (const fnd::Value& url : urls) {
        if (items.urls.size() < kMaximumItems && url.isString() && isProductLink(*url.asString())) {
            items.urls.push_back(*url.asString());
        }
    }
    for (const fnd::Value& file : files) {
        if (items.urls.size() + items.files.size() >= kMaximumItems || !file.isString() || file.asString()->empty() ||
            file.asString()->front() != '/') {
            continue;
        }
        if (std::optional<std::string> path = regularFile(*file.asString())) {
            items.files.push_back(std::move(*path));
        }
    }
    return items;
}

InstanceForwarder::InstanceForwarder(Items items, Outcome outcome, std::unique_ptr<Server> server)
    : items_(std::move(items)), outcome_(outcome), server_(std::move(server)) {}

std::unique_ptr<InstanceForwarder> InstanceForwarder::start(const std::vector<std::string>& arguments,
                                                            Options options) {
    Items items = itemsFromArguments(arguments);
    // Failing to find a folder does not stop the program: the folder stays empty, the loop below
    // is skipped and the outcome is Alone.
    if (options.folder.empty()) {
        fnd::Expected<std::string> folder = Listener::productFolder();
        if (!folder) {
            fnd::Log::error(kLogComponent, "No folder for the open name: " + folder.error().localizedDescription());
        } else {
            options.folder = *folder;
        }
    }
    const PeerPolicy policy = options.policy ? *options.policy : PeerPolicy::thisProgram();

    std::unique_ptr<Server> server;
    for (int attempt = 0; attempt < kAttempts && !options.folder.empty(); ++attempt) {
        if (auto instance = Connection::lookup(options.folder, options.name, policy)) {
            fnd::Expected<fnd::Value> answer =
                items.empty()
                    ? (*instance)->call(kReopenSelector, {}, options.timeout)
                    : (*instance)->call(kOpenSelector,
                                        {fnd::Value(stringsValue(items.urls)), fnd::Value(stringsValue(items.files))},
                                        options.timeout);
            // The handler returns only after it has passed the items to the target, so an answer
            // means they need no delivery here.
            if (answer) {
                return std::unique_ptr<InstanceForwarder>(
                    new InstanceForwarder(std::move(items), Outcome::Forwarded, nullptr));
            }
            fnd::Log::error(kLogComponent,
                            "The running instance did not answer: " + answer.error().localizedDescription());
        }
        fnd::Expected<std::unique_ptr<Server>> registered = Server::start(options.folder, options.name, policy);
        if (registered) {
            server = std::move(registered).value();
            break;
        }
        // Only a taken name is worth another round, because the next lookup may find its holder.
        // Any other error ends the loop at once.
        if (registered.error().code() != Listener::kNameInUseError) {
            fnd::Log::error(kLogComponent,
                            "The open name could not be taken: " + registered.error().localizedDescription());
            break;
        }
    }

    // Decided before the constructor call below moves server away and leaves the pointer null.
    const Outcome outcome = server ? Outcome::BecameInstance : Outcome::Alone;
    if (server) {
        using Type = Connection::ArgumentType;
        // The handlers outlive this call, so they hold copies of the target and no reference to
        // options.
        const Target target = options.target;
        server->setHandler(kOpenSelector, {Type::Array, Type::Array},
                           [target](const fnd::Array& arguments) -> fnd::Expected<fnd::Value> {
                               deliver(target, accepted(*arguments[0].asArray(), *arguments[1].asArray()));
                               return fnd::Value();
                           });
        server->setHandler(kReopenSelector, {}, [target](const fnd::Array&) -> fnd::Expected<fnd::Value> {
            if (target.reopen) {
                target.reopen();
            }
            return fnd::Value();
        });
    }
    auto forwarder =
        std::unique_ptr<InstanceForwarder>(new InstanceForwarder(std::move(items), outcome, std::move(server)));
    if (!forwarder->items_.empty()) {
        // The main queue runs once the main run loop does, after launching began; a forwarder dropped before then
        // takes its items with it.
        std::weak_ptr<bool> alive = forwarder->alive_;
        // The task carries copies and no pointer to the forwarder. Destroying the forwarder drops
        // the one strong reference to alive_, after which lock() gives null and nothing is
        // delivered.
        fnd::DispatchQueue::main()->async([alive, target = options.target, items = forwarder->items_] {
            if (alive.lock()) {
                deliver(target, items);
            }
        });
    }
    return forwarder;
}

std::optional<int> InstanceForwarder::forwardOrBecomeInstance(int argc, char** argv) {
    // Static, because a local forwarder would be destroyed on return and take the server and the
    // queued items with it.
    static std::unique_ptr<InstanceForwarder> instance;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    instance = start(arguments, Options());
    if (instance->outcome() == Outcome::Forwarded) {
        return 0;
    }
    return std::nullopt;
}

} // namespace ipc
