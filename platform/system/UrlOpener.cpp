/*
 * Hands links and files to the desktop, asking a D-Bus service first and starting xdg-open when
 * there is no connection or the call fails. Links pass a scheme filter before anything else
 * happens; files must exist and are turned into percent-encoded URIs. The application's schemes
 * are one locked set for the whole process, while the connection belongs to each opener, is made
 * on first need and is tried once. That per-object state has no lock, so calls on one opener must
 * not overlap.
 */
#include "platform/system/UrlOpener.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace sys {
namespace {

constexpr const char* kDomain = "sys.open";
// Bus calls to desktop services answer at once (the portal answers with a request handle); a hung service must not
// hold the caller for long.
constexpr uint64_t kCallTimeoutMicroseconds = 5'000'000;

std::mutex& schemesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& registeredSchemes() {
    static std::set<std::string> schemes;
    return schemes;
}

std::string lowerCased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// The scheme by RFC 3986's grammar (a letter, then letters, digits, "+", "-", "."), lower-cased; "" when none.
std::string schemeOf(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return {};
    }
    for (size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return lowerCased(url.substr(0, colon));
}

} // namespace

UrlOpener::UrlOpener() : UrlOpener(Options{}) {}

UrlOpener::UrlOpener(Options options) : options_(std::move(options)) {}

UrlOpener::~UrlOpener() {
    if (bus_) {
        sd_bus_flush_close_unref(bus_);
    }
}

void UrlOpener::registerApplicationScheme(std::string scheme) {
    // The added colon makes the bare name parse like a URL, so one grammar check serves both; a
    // name that fails it is dropped without a report.
    if (schemeOf(scheme + ":").empty()) {
        return;
    }
    std::lock_guard lock(schemesMutex());
    // Stored in lower case because lookups use schemeOf's lower-cased result: "ltOrvo3D" is kept
    // as "ltorvo3d".
    registeredSchemes().insert(lowerCased(scheme));
}

bool UrlOpener::isOpenableURL(std::string_view url) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        return false;
    }
    const std::string scheme = schemeOf(url);
    if (scheme == "http" || scheme == "https" || scheme == "mailto") {
        return true;
    }
    std::lock_guard lock(schemesMutex());
    return !scheme.empty() && registeredSchemes().count(scheme) > 0;
}

std::string UrlOpener::fileURI(std::string_view absolutePath) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High four bits, then low: "é" is the bytes C3 A9 in UTF-8 and becomes "%C3%A9".
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

sd_bus* UrlOpener::bus() {
    if (busTried_ || !options_.useBus) {
        return bus_;
    }
    // Set before connecting, so a failure is remembered too: later calls get null at once and go
    // straight to xdg-open.
    busTried_ = true;
    int r = 0;
    if (options_.sessionBusAddress.empty()) {
        r = sd_bus_open_user(&bus_);
    } else {
        r = sd_bus_new(&bus_);
        if (r >= 0) {
            r = sd_bus_set_address(bus_, options_.sessionBusAddress.c_str());
        }
        if (r >= 0) {
            // A connection to an address set by hand must be marked as a bus client before it
            // starts, or sd-bus leaves out the Hello call that a message bus requires.
            r = sd_bus_set_bus_client(bus_, 1);
        }
        if (r >= 0) {
            r = sd_bus_start(bus_);
        }
    }
    if (r < 0) {
        // sd_bus_unref returns null, so a half-finished connection leaves bus_ empty for the
        // callers and the destructor.
        bus_ = sd_bus_unref(bus_);
    }
    return bus_;
}

fnd::Status UrlOpener::spawn(const std::vector<std::string>& arguments) {
    if (options_.spawner) {
        return options_.spawner(arguments);
    }
    fnd::Process::Options process;
    process.arguments = arguments;
    // The callback drops the exit result, so success means that the program started, not that it
    // opened anything.
    auto launched = fnd::Process::launch(process, [](const fnd::Process::Result&) {});
    if (!launched) {
        return launched.error();
    }
    return {};
}

fnd::Status UrlOpener::openURL(const std::string& url) {
    if (!isOpenableURL(url)) {
        fnd::Log::error("sys", "refused to open a URL of scheme \"" + schemeOf(url) + "\"");
        return fnd::Error::make(kDomain, EPERM, "this kind of link cannot be opened");
    }
    if (sd_bus* connection = bus()) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        int r = sd_bus_message_new_method_call(connection, &call, "org.freedesktop.portal.Desktop",
                                               "/org/freedesktop/portal/desktop", "org.freedesktop.portal.OpenURI",
                                               "OpenURI");
        if (r >= 0) {
            // An empty parent window, the URL, and 0 entries in the options dictionary.
            r = sd_bus_message_append(call, "ssa{sv}", "", url.c_str(), 0);
        }
        if (r >= 0) {
            r = sd_bus_call(connection, call, kCallTimeoutMicroseconds, nullptr, &reply);
        }
        // Both may still be null after an early failure, which sd-bus's unref accepts.
        sd_bus_message_unref(call);
        sd_bus_message_unref(reply);
        if (r >= 0) {
            return {};
        }
    }
    return spawn({"xdg-open", url});
}

fnd::Status UrlOpener::revealFile(const std::string& path) {
    struct stat info {};
    char resolved[PATH_MAX];
    // realpath fails on a dangling link, which lstat alone would accept, and gives the file
    // manager a path free of links and "..".
    if (path.empty() || path.front() != '/' || lstat(path.c_str(), &info) != 0 || !realpath(path.c_str(), resolved)) {
        return fnd::Error::make(kDomain, ENOENT, "only an existing local file can be shown");
    }
    const std::string file = resolved;
    if (sd_bus* connection = bus()) {
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        const std::string uri = fileURI(file);
        const char* uris[] = {uri.c_str(), nullptr};
        int r = sd_bus_message_new_method_call(connection, &call, "org.freedesktop.FileManager1",
                                               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                               "ShowItems");
        if (r >= 0) {
            r = sd_bus_message_append_strv(call, const_cast<char**>(uris));
        }
        if (r >= 0) {
            r = sd_bus_message_append(call, "s", "");
        }
        if (r >= 0) {
            r = sd_bus_call(connection, call, kCallTimeoutMicroseconds, nullptr, &reply);
        }
        sd_bus_message_unref(call);
        sd_bus_message_unref(reply);
        if (r >= 0) {
            return {};
        }
    }
    // Without a file manager service, the folder holding the file is the nearest thing to show.
    const std::string folder = S_ISDIR(info.st_mode) ? file : file.substr(0, std::max<size_t>(file.rfind('/'), 1));
    // For "/music/a.flac" the last slash is at 6 and the folder is "/music"; for "/a.flac" it is
    // at 0, and the minimum length of 1 keeps "/".
    return spawn({"xdg-open", fileURI(folder)});
}

} // namespace sys
