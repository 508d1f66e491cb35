#pragma once

#include "platform/foundation/Expected.h"
#include "platform/ipc/PeerPolicy.h"
#include "platform/ipc/Server.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ipc {

// Keeps the product to one instance per user. The first thing a start does is offer its links and files to the
// running instance under the product's open name; when that instance answers, the start has nothing left to do.
// A start with nothing to offer asks the instance to reopen instead. Otherwise this process takes the name and is
// the instance from then on. The open name comes from the main bundle's identifier, so that the platform names no
// program of its own.
//
// Only links of the product's scheme (any case) and existing regular files cross, at most kMaximumItems of at most
// kMaximumItemSize bytes, as plain strings: a link can come from any web page or program, so what it asks for is
// checked again by whoever acts on it. The instance checks what arrives the same way.
class InstanceForwarder {
public:
    static constexpr const char* kScheme = "ltorvo3d";
    static constexpr size_t kMaximumItems = 64;
    static constexpr size_t kMaximumItemSize = 8 * 1024;

    struct Items {
        std::vector<std::string> urls;
        // Absolute paths.
        std::vector<std::string> files;
        bool empty() const { return urls.empty() && files.empty(); }
    };

    // What the instance does with what it is handed, on the main thread.
    struct Target {
        std::function<void(const std::vector<std::string>& urls)> openURLs;
        std::function<void(const std::vector<std::string>& paths)> openFiles;
        std::function<void()> reopen;
    };
    // The main bundle's identifier with ".open"; the program's folder name stands in for an identifier the bundle
    // lacks.
    static std::string openName();

    // The shared ui::Application, looked up when something arrives.
    static Target applicationTarget();

    enum class Outcome {
        // The running instance took the start's items (or reopened): this process should exit.
        Forwarded,
        // This process holds the name now.
        BecameInstance,
        // No instance answered and the name could not be taken: this process runs on its own.
        Alone,
    };

    struct Options {
        // Empty: the product's folder of names.
        std::string folder;
        std::string name = openName();
        // Empty: only this very program, on both ends.
        std::optional<PeerPolicy> policy;
        Target target = applicationTarget();
        double timeout = 2.0;
    };

    // The items among a start's arguments (without the program's own name): links of the scheme, and paths of
    // existing regular files made absolute; everything else is left out, and so is anything past the bounds.
    static Items itemsFromArguments(const std::vector<std::string>& arguments);

    // Offers the items or asks for a reopen, else takes the name. A process that keeps running (instance or alone)
    // hands its own items to the target once the main run loop runs.
    static std::unique_ptr<InstanceForwarder> start(const std::vector<std::string>& arguments, Options options);

    // For main, before any window or service: answers the exit status when the running instance took over;
    // otherwise this process is the instance and nullopt says to go on. The forwarder lives as long as the process.
    static std::optional<int> forwardOrBecomeInstance(int argc, char** argv);

    Outcome outcome() const { return outcome_; }
    // This start's own items.
    const Items& items() const { return items_; }

private:
    InstanceForwarder(Items items, Outcome outcome, std::unique_ptr<Server> server);
    static Items accepted(const fnd::Array& urls, const fnd::Array& files);

    Items items_;
    Outcome outcome_;
    std::unique_ptr<Server> server_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace ipc
