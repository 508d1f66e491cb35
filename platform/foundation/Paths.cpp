#include "platform/foundation/Paths.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Process.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fnd {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The XDG rule: the variable counts only when it holds an absolute path.
std::string xdgFolder(const char* variable, std::string_view fallbackUnderHome) {
    std::string base = environment(variable);
    if (base.empty() || base.front() != '/') {
        base = Paths::home() + "/" + std::string(fallbackUnderHome);
    }
    return withoutTrailingSlashes(std::move(base)) + "/" + Paths::applicationName();
}

size_t lastSlash(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path.rfind('/');
}

std::string_view trimmedOfTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return path;
}

// One entry (XDG_DESKTOP_DIR, XDG_MUSIC_DIR ...) of a user-dirs.dirs text: a quoted "$HOME/..." or absolute path,
// shell-escaped; empty when the line is missing or malformed.
std::string folderFromUserDirs(std::string_view text, std::string_view variable, const std::string& home) {
    std::string found;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (line.substr(0, variable.size()) != variable || line.substr(variable.size(), 2) != "=\"") {
            continue;
        }
        line.remove_prefix(variable.size() + 2);
        std::string value;
        bool closed = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        constexpr std::string_view kHome = "$HOME";
        if (value.substr(0, kHome.size()) == kHome && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            value = home + value.substr(kHome.size());
        } else if (value.empty() || value.front() != '/') {
            continue;
        }
        // The last valid line wins, as the shell that sources the file would have it.
        found = std::move(value);
    }
    return found;
}

// The named entry of the user's user-dirs.dirs, without trailing slashes; empty when there is none.
std::string userDirsFolder(std::string_view variable, const std::string& home) {
    std::string configHome = environment("XDG_CONFIG_HOME");
    if (configHome.empty() || configHome.front() != '/') {
        configHome = home + "/.config";
    }
    // The file is the user's, but read it as one anyone could have put there: no FIFO or device stalls us.
    constexpr size_t kUserDirsLimit = 64 * 1024;
    Expected<Data> text =
        FileSystem::readPlacedFile(withoutTrailingSlashes(std::move(configHome)) + "/user-dirs.dirs", kUserDirsLimit);
    if (!text) {
        return {};
    }
    std::string folder = withoutTrailingSlashes(folderFromUserDirs(
        std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), variable, home));
    return folder.find('\0') == std::string::npos ? folder : std::string();
}

// Whether two paths lead to the same folder ("$HOME/.", a symlink to the home folder ...).
bool sameFolder(const std::string& a, const std::string& b) {
    if (a == b) {
        return true;
    }
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

std::mutex& applicationNameMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& explicitApplicationName() {
    static std::string name;
    return name;
}

} // namespace

std::string Paths::applicationName() {
    std::string name;
    {
        std::lock_guard lock(applicationNameMutex());
        name = explicitApplicationName();
    }
    const std::shared_ptr<const Bundle> bundle = name.empty() ? Bundle::main() : nullptr;
    if (bundle) {
        for (char c : bundle->objectForInfoDictionaryKey(Bundle::kNameKey).stringValue()) {
            if (c != ' ') {
                name += c;
            }
        }
    }
    // A name is used as one folder name: anything that could climb or nest is not a name.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
        name = lastComponent(Process::executablePath());
    }
    return name.empty() ? std::string("unnamed") : name;
}

void Paths::setApplicationName(std::string name) {
    std::lock_guard lock(applicationNameMutex());
    explicitApplicationName() = std::move(name);
}

std::string Paths::home() {
    std::string home = environment("HOME");
    if (home.empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    return home.empty() ? std::string("/") : withoutTrailingSlashes(std::move(home));
}

std::string Paths::temporary() {
    std::string tmp = environment("TMPDIR");
    if (tmp.empty() || tmp.front() != '/') {
        tmp = "/tmp";
    }
    return withoutTrailingSlashes(std::move(tmp));
}

std::string Paths::applicationSupport() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string Paths::caches() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string Paths::config() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string Paths::music() {
    return home() + "/Music";
}

std::optional<std::string> Paths::userMusicFolder() {
    const std::string home = Paths::home();
    std::string configured = userDirsFolder("XDG_MUSIC_DIR", home);
    if (!configured.empty()) {
        // A music folder set to the home folder means the user has none: reading the whole home folder as a
        // library is never what they meant.
        if (sameFolder(configured, home) || !FileSystem::isDirectory(configured)) {
            return std::nullopt;
        }
        return configured;
    }
    std::string fallback = home + "/Music";
    if (FileSystem::isDirectory(fallback)) {
        return fallback;
    }
    return std::nullopt;
}

std::string Paths::desktop() {
    const std::string home = Paths::home();
    std::string desktop = userDirsFolder("XDG_DESKTOP_DIR", home);
    // A desktop set to the home folder means "no desktop folder": files would litter the home folder.
    if (!desktop.empty() && desktop != home) {
        return desktop;
    }
    return home + "/Desktop";
}

Expected<std::string> Paths::runtime() {
    std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime.front() == '/') {
        return withoutTrailingSlashes(std::move(runtime));
    }
    // Without a session-managed runtime folder, make our own and insist it is ours alone: sockets and shared
    // memory names go there, and a folder planted by someone else must not be used.
    const std::string path = temporary() + "/orvo3d-runtime-" + std::to_string(getuid());
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return FileSystem::posixError(errno, "Cannot create the runtime folder", path);
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return FileSystem::posixError(errno, "Cannot inspect the runtime folder", path);
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & 0077) != 0) {
        return FileSystem::posixError(EPERM, "The runtime folder is not private to this user", path);
    }
    return path;
}

Expected<std::string> Paths::join(std::string_view base, std::string_view relative) {
    auto refuse = [&](const char* why) {
        Error error = FileSystem::posixError(EINVAL, why, std::string(relative));
        return error;
    };
    if (relative.find('\0') != std::string_view::npos || base.find('\0') != std::string_view::npos) {
        return refuse("A path holds a NUL byte:");
    }
    if (!relative.empty() && relative.front() == '/') {
        return refuse("An absolute path cannot be joined:");
    }
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string_view part = relative.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return refuse("The path leaves its folder:");
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result(trimmedOfTrailingSlashes(base));
    for (std::string_view part : parts) {
        if (result.empty() || result.back() != '/') {
            result += '/';
        }
        result += part;
    }
    return result;
}

std::string Paths::lastComponent(std::string_view path) {
    path = trimmedOfTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") {
        return std::string(path);
    }
    return std::string(path.substr(slash + 1));
}

std::string Paths::deletingLastComponent(std::string_view path) {
    const size_t slash = lastSlash(path);
    if (slash == std::string_view::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string Paths::extension(std::string_view path) {
    const std::string name = lastComponent(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

std::string Paths::deletingExtension(std::string_view path) {
    const std::string ext = extension(path);
    std::string_view trimmed = trimmedOfTrailingSlashes(path);
    if (ext.empty()) {
        return std::string(trimmed);
    }
    return std::string(trimmed.substr(0, trimmed.size() - ext.size() - 1));
}

} // namespace fnd
