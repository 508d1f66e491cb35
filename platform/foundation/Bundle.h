#pragma once

#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

// A folder with an Info.plist and a Resources/ folder: the program itself (the main bundle), a helper program,
// the virtual device or a plug-in. Reads its Info values, finds resources and looks up localized strings.
class Bundle {
public:
    static constexpr const char* kIdentifierKey = "CFBundleIdentifier";
    static constexpr const char* kVersionKey = "CFBundleVersion";
    static constexpr const char* kShortVersionKey = "CFBundleShortVersionString";
    static constexpr const char* kNameKey = "CFBundleName";
    static constexpr const char* kSignatureKey = "CFBundleSignature";
    static constexpr const char* kExecutableKey = "CFBundleExecutable";
    // Points the main bundle at another folder (tests, running from unusual places).
    static constexpr const char* kBundleDirEnvironmentKey = "ORVO3D_BUNDLE_DIR";

    // The program's bundle: $ORVO3D_BUNDLE_DIR, else <executable dir>/../share/orvo3d (the build tree and the
    // install tree have that shape). The same object is answered while that location stays the same.
    static std::shared_ptr<const Bundle> main();
    // The program's name as its main bundle gives it; the name of its folders when the bundle has none. What the
    // platform shows to the desktop for the program (sound streams, notifications, inhibitors).
    static std::string programName();
    // The bundle in a folder; nullptr when the folder does not exist.
    static std::shared_ptr<const Bundle> withPath(const std::string& path);

    explicit Bundle(std::string path);

    const std::string& bundlePath() const { return path_; }
    std::string resourcePath() const;
    // The main bundle's is <executable dir>/../lib/orvo3d; any other bundle's is its PlugIns/ folder.
    std::string builtInPlugInsPath() const;

    // The whole Info.plist; an empty dictionary when it is missing or unreadable (logged once).
    const Value& infoDictionary() const;
    // A null value when the key is absent.
    const Value& objectForInfoDictionaryKey(std::string_view key) const;
    // "" when the Info.plist has none.
    std::string bundleIdentifier() const;

    // Resources/[subdirectory/]name[.type], then the same inside the folders of the preferred languages.
    // nullopt when there is no such file or when the name tries to leave the resources folder.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type = {},
                                               std::string_view subdirectory = {}) const;

    // The text for a key (the English text) from Resources/<language>.lproj/<table>.strings, trying the preferred
    // languages, then English. When no table has it: value when not empty, else the key itself.
    std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

    // ---- Code. A bundle's code is the shared library its Info names under CFBundleExecutable: a plain file name of
    // a file directly in the bundle folder, never a path, and the bundle's own path must be absolute. It is loaded
    // once (later calls answer the first outcome) and stays loaded for the life of the process.
    // False when there is no such library or it does not load (logged).
    bool load() const;
    // An exported symbol of the loaded code; null when the code is not loaded or has no such symbol.
    void* symbol(std::string_view name) const;
    // The symbol whose name the Info holds under the key (a plug-in names its factory this way), loading first.
    void* symbolForInfoDictionaryKey(std::string_view key) const;

private:
    using StringTable = std::map<std::string, std::string, std::less<>>;
    const StringTable* stringTable(const std::string& file) const;

    std::string path_;
    bool isMain_ = false;
    mutable std::once_flag infoOnce_;
    mutable std::once_flag loadOnce_;
    mutable void* codeHandle_ = nullptr;
    mutable Value info_;
    mutable std::mutex tablesMutex_;
    mutable std::map<std::string, std::optional<StringTable>> tables_;
};

} // namespace fnd
