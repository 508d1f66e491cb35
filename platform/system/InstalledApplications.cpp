/*
 * Finds desktop entries in an ordered list of folders and starts the programs they name. The
 * constructor settles that list; each lookup then goes back to the disk through read(), which
 * turns one entry file into an InstalledApplication and hands its Exec value to parseExec(). all()
 * walks whole folders and applicationForExecutable() searches its result, while
 * applicationWithIdentifier() goes straight to the file an id implies. launchApplication() joins
 * lookup and start by passing the parsed arguments to launch(). No entry is cached, so two calls
 * can differ when the files change.
 */
#include "platform/system/InstalledApplications.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"

#include <cstdlib>
#include <set>

namespace sys {
namespace {

// 262,144 bytes, the limit read() sets for one entry file; a read that fails counts as no entry.
constexpr size_t kEntryLimit = 256 * 1024;

// "/usr/bin/player" gives "player" and a path without a slash comes back whole. A path that ends
// in a slash gives "", which applicationForExecutable() turns away.
std::string baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// read() builds a path from the identifier, so it must be a single file name: a slash would lead
// into another folder, and a NUL would end the path early in C calls.
bool validIdentifier(std::string_view identifier) {
    return !identifier.empty() && identifier.find('/') == std::string_view::npos && identifier != "." &&
           identifier != ".." && identifier.find('\0') == std::string_view::npos;
}

} // namespace

InstalledApplications::InstalledApplications() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored just like an unset one. This folder goes in first
    // because the order of folders_ decides which entry wins.
    folders_.push_back((dataHome && *dataHome == '/' ? std::string(dataHome) : fnd::Paths::home() + "/.local/share") +
                       "/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        // Without a colon the count is npos, which takes the whole rest. "/a::b:/c" adds
        // /a/applications and /c/applications: the empty piece and the relative "b" are dropped.
        const std::string_view dir = dirs.substr(0, colon);
        if (!dir.empty() && dir.front() == '/') {
            folders_.push_back(std::string(dir) + "/applications");
        }
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
}

InstalledApplications::InstalledApplications(std::vector<std::string> folders) : folders_(std::move(folders)) {}

// A single pass with two flags: quoted says whether blanks are ordinary text, inArgument whether
// an argument has begun. For example, "/opt/My App/run" --new %U, with its quotes, gives two
// arguments: /opt/My App/run and --new.
std::optional<std::vector<std::string>> InstalledApplications::parseExec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                // The character after the backslash is taken as it is, so an escaped quote doesn't
                // end the quoted part.
                current += exec[++i];
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set before the character is examined, because an opening quote starts an argument
        // without adding text to it. Quoted and bare text that touch form one argument: a"b c"d
        // becomes ab cd.
        inArgument = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            // Field codes stand for files or URLs the launcher would add; none are given here.
            const char code = exec[++i];
            if (code == '%') {
                current += '%';
            }
        } else {
            current += c;
        }
    }
    // The closing quote never came, so where the last argument ends is unknown and the whole value
    // is refused.
    if (quoted) {
        return std::nullopt;
    }
    // The last argument has no blank after it to push it. The emptiness test drops a field code
    // standing alone at the end: "player %U" gives just "player".
    if (inArgument && !current.empty()) {
        arguments.push_back(std::move(current));
    }
    if (arguments.empty()) {
        return std::nullopt;
    }
    return arguments;
}

// Loads one entry from one folder; nullopt stands for both an unreadable file and a hidden entry.
// An entry without a usable Exec line is still returned, with empty arguments, so callers must
// check them before use.
std::optional<InstalledApplication> InstalledApplications::read(const std::string& folder,
                                                                const std::string& identifier) const {
    const std::string path = folder + "/" + identifier + ".desktop";
    fnd::Expected<fnd::Data> data = fnd::FileSystem::readPlacedFile(path, kEntryLimit);
    if (!data) {
        return std::nullopt;
    }
    const std::string text(data->begin(), data->end());
    InstalledApplication application{identifier, {}, {}, path};
    bool inMainGroup = false;
    bool hidden = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Any other group header switches the flag off, so the Name and Exec of a "[Desktop
            // Action ...]" group can't replace those of the application itself.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        // Blanks around the equals sign are not part of key or value. Keys are compared whole, so
        // a translated "Name[de]" doesn't match "Name".
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') {
            key.remove_suffix(1);
        }
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        if (key == "Name") {
            application.name = value;
        } else if (key == "Exec") {
            // A value that parseExec() refuses leaves the arguments as they were, and the rest of
            // the entry still counts.
            if (auto arguments = parseExec(value)) {
                application.arguments = std::move(*arguments);
            }
        } else if (key == "Hidden" && value == "true") {
            hidden = true;
        }
    }
    if (hidden) {
        return std::nullopt;
    }
    return application;
}

std::optional<InstalledApplication>
InstalledApplications::applicationWithIdentifier(std::string_view identifier) const {
    if (!validIdentifier(identifier)) {
        return std::nullopt;
    }
    for (const std::string& folder : folders_) {
        if (auto application = read(folder, std::string(identifier))) {
            return application;
        }
    }
    return std::nullopt;
}

std::optional<InstalledApplication>
InstalledApplications::applicationForExecutable(std::string_view executablePath) const {
    const std::string program = baseName(executablePath);
    if (program.empty()) {
        return std::nullopt;
    }
    // Searches in the order of all(), so the earliest folder wins when several entries run the
    // same program. Only file names are compared: /usr/bin/player matches an entry whose Exec
    // begins with plain "player".
    for (InstalledApplication& application : all()) {
        if (!application.arguments.empty() && baseName(application.arguments[0]) == program) {
            return std::move(application);
        }
    }
    return std::nullopt;
}

std::vector<InstalledApplication> InstalledApplications::all() const {
    std::vector<InstalledApplication> result;
    std::set<std::string> seen;
    for (const std::string& folder : folders_) {
        fnd::Expected<std::vector<std::string>> names = fnd::FileSystem::list(folder);
        // A folder that can't be listed, such as one that doesn't exist, is passed over and the
        // others still count.
        if (!names) {
            continue;
        }
        for (const std::string& name : *names) {
            constexpr std::string_view kSuffix = ".desktop";
            // The size test leaves out a file named just ".desktop", whose id would be empty.
            if (!std::string_view(name).ends_with(kSuffix) || name.size() == kSuffix.size()) {
                continue;
            }
            std::string identifier = name.substr(0, name.size() - kSuffix.size());
            // The id is recorded before the entry is read, so a hidden or unreadable entry in an
            // earlier folder also keeps a later folder's entry of the same id out of the list.
            if (!seen.insert(identifier).second) {
                continue;
            }
            if (auto application = read(folder, identifier)) {
                result.push_back(std::move(*application));
            }
        }
    }
    return result;
}

fnd::Expected<pid_t> InstalledApplications::launchApplication(std::string_view identifier) const {
    std::optional<InstalledApplication> application = applicationWithIdentifier(identifier);
    // An entry without arguments gives nothing to start, so it is reported with the same ENOENT as
    // an unknown id.
    if (!application || application->arguments.empty()) {
        return fnd::Error::make("sys.applications", ENOENT,
                                "no application is installed as " + std::string(identifier));
    }
    return launch(application->arguments);
}

fnd::Expected<pid_t> InstalledApplications::launch(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return fnd::Error::make("sys.applications", EINVAL, "nothing to launch");
    }
    fnd::Process::Options options;
    options.arguments = arguments;
    // The callback ignores the result: callers get the process id and no word of how the program
    // ended.
    auto process = fnd::Process::launch(options, [](const fnd::Process::Result&) {});
    if (!process) {
        return process.error();
    }
    return (*process)->processIdentifier();
}

} // namespace sys
