#pragma once

#include "platform/foundation/Expected.h"

#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// The per-user folders of the program. Every answer is read from the environment (HOME, TMPDIR and the XDG
// variables) at the moment of the call, so tests can point them at a temporary folder. Answers carry no trailing
// slash.
class Paths {
public:
    // The name of the program's own folders: the one set, else the main bundle's "CFBundleName" without its
    // spaces ("Sound Studio" gives "SoundStudio"), else the executable's name.
    static std::string applicationName();
    // Names the program's folders explicitly (a helper program sharing the main program's folders, tests); an
    // empty name returns to the bundle's.
    static void setApplicationName(std::string name);

    // $HOME, else the password database's home folder of the user.
    static std::string home();
    // $TMPDIR when it is an absolute path, else "/tmp".
    static std::string temporary();
    // $XDG_DATA_HOME/<application name>, falling back to $HOME/.local/share/<application name>.
    static std::string applicationSupport();
    // $XDG_CACHE_HOME/<application name>, falling back to $HOME/.cache/<application name>.
    static std::string caches();
    // $XDG_CONFIG_HOME/<application name>, falling back to $HOME/.config/<application name>.
    static std::string config();
    // $HOME/Music.
    static std::string music();
    // The user's music folder, which the program reads as the Music library: XDG_MUSIC_DIR from
    // $XDG_CONFIG_HOME/user-dirs.dirs ("$HOME/..." or absolute forms). None when that entry names the home folder
    // itself or no existing folder; without an entry, $HOME/Music when it is a folder, else none.
    static std::optional<std::string> userMusicFolder();
    // The user's desktop folder: XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/...), with
    // "$HOME" expanded, when it names an absolute folder other than the home folder itself; else $HOME/Desktop.
    // The folder may not exist yet.
    static std::string desktop();
    // $XDG_RUNTIME_DIR, else a folder private to the user (mode 0700) under the temporary folder, created on
    // demand. Fails when that folder exists but is not safely ours (another owner, wider mode, a symlink).
    static Expected<std::string> runtime();

    // base/relative, refusing any relative path that would leave base: absolute paths, ".." climbing above base,
    // and embedded NUL bytes are errors. Purely lexical: symlinks are not resolved.
    static Expected<std::string> join(std::string_view base, std::string_view relative);

    // Lexical helpers on slash-separated paths, as the product uses them on file names.
    static std::string lastComponent(std::string_view path);
    static std::string deletingLastComponent(std::string_view path);
    // The text after the last "." of the last component, "" when there is none (a leading dot does not count).
    static std::string extension(std::string_view path);
    static std::string deletingExtension(std::string_view path);
};

} // namespace fnd
