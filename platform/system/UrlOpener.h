#pragma once

#include "platform/foundation/Expected.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct sd_bus;

namespace sys {

// Opens URLs with the desktop's handler and reveals files in the file manager. Only http, https, mailto and the
// schemes the application registered at start are opened; anything else (file:, javascript:, unknown schemes) is
// refused before any program or service is asked. URLs reach the handler as one argument, exactly as given.
// Opening goes through the desktop portal's OpenURI, else xdg-open from an argument vector; revealing through
// FileManager1's ShowItems, else by opening the file's folder.
class UrlOpener {
public:
    // Starts a program from an argument vector; tests record instead.
    using Spawner = std::function<fnd::Status(const std::vector<std::string>& arguments)>;

    struct Options {
        // The session bus; empty: the user's. Ignored when useBus is false.
        std::string sessionBusAddress;
        bool useBus = true;
        // Default: starts the program without waiting for it.
        Spawner spawner;
    };

    UrlOpener();
    explicit UrlOpener(Options options);
    ~UrlOpener();
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;

    // Adds a scheme (compared without regard to case) that openURL accepts from now on, process-wide.
    static void registerApplicationScheme(std::string scheme);
    // True when the URL's scheme is one that may be opened.
    static bool isOpenableURL(std::string_view url);
    // "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
    static std::string fileURI(std::string_view absolutePath);

    fnd::Status openURL(const std::string& url);
    // Shows an existing local file or folder (an absolute path) in the file manager.
    fnd::Status revealFile(const std::string& path);

private:
    sd_bus* bus();
    fnd::Status spawn(const std::vector<std::string>& arguments);

    Options options_;
    sd_bus* bus_ = nullptr;
    bool busTried_ = false;
};

} // namespace sys
