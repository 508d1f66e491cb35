#pragma once

#include "platform/foundation/Expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sys {

// An application installed for the desktop: its desktop entry's id ("org.example.Player" for
// org.example.Player.desktop), its name, and the argument vector its Exec line gives, field codes removed.
struct InstalledApplication {
    std::string identifier;
    std::string name;
    std::vector<std::string> arguments;
    std::string desktopFile;
};

// The desktop entries of the applications folders ($XDG_DATA_HOME/applications first, then each of
// $XDG_DATA_DIRS), read when asked; the first folder that has an id wins. Launching never involves a shell: the
// Exec line is split into an argument vector by the desktop-entry quoting rules.
class InstalledApplications {
public:
    // Folders from the environment at the time of the call.
    InstalledApplications();
    explicit InstalledApplications(std::vector<std::string> folders);

    std::optional<InstalledApplication> applicationWithIdentifier(std::string_view identifier) const;
    // The entry whose program (the Exec line's first argument, by its file name) is this executable.
    std::optional<InstalledApplication> applicationForExecutable(std::string_view executablePath) const;

    // Every visible entry, each id once.
    std::vector<InstalledApplication> all() const;

    // Starts the application from its entry's argument vector; answers the new process's id.
    fnd::Expected<pid_t> launchApplication(std::string_view identifier) const;
    // Starts a program by path from an argument vector (arguments[0] is the program); answers the process's id.
    static fnd::Expected<pid_t> launch(const std::vector<std::string>& arguments);

    // Splits an Exec value into arguments; nullopt when its quoting is broken.
    static std::optional<std::vector<std::string>> parseExec(std::string_view exec);

    const std::vector<std::string>& folders() const { return folders_; }

private:
    std::optional<InstalledApplication> read(const std::string& folder, const std::string& identifier) const;

    std::vector<std::string> folders_;
};

} // namespace sys
