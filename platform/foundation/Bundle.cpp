/*
 * Answers questions about a bundle folder: its Info values, its resource files, its translated
 * strings and the symbols of its library. The Info dictionary, the string tables and the library
 * are loaded on first need and then kept in mutable members, guarded by once flags or a mutex, so
 * the const methods can share them between threads. Resource lookups keep nothing and go to the
 * disk on each call. Resources and strings both follow the folder order of localizationFolders().
 * Code loading starts from the Info dictionary, and a symbol lookup loads the library first.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/PropertyList.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <vector>

namespace fnd {

namespace {

constexpr std::string_view kLogComponent = "Bundle";
constexpr std::string_view kDefaultTable = "Localizable";

std::string executableFolder() {
    return Paths::deletingLastComponent(Process::executablePath());
}

std::string mainBundlePath() {
    // The environment is read on each call, so a changed variable takes effect at the next main().
    // A variable that is set but empty counts as not set.
    if (const char* overridden = std::getenv(Bundle::kBundleDirEnvironmentKey); overridden && *overridden) {
        return overridden;
    }
    // Two levels are stripped from the executable's path: /opt/x/bin/tool gives /opt/x/bin, then
    // /opt/x, then /opt/x/share/orvo3d.
    return Paths::deletingLastComponent(executableFolder()) + "/share/orvo3d";
}

// Reads the old-style strings format: "key" = "value"; entries, C and C++ comments, backslash escapes (\n \t \r
// \" \\ and \Uxxxx) and bare words made of letters, digits and _$+/:.-. UTF-8, with or without a byte-order mark.
class StringsParser {
public:
    explicit StringsParser(std::string_view text) : text_(text) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            text_.remove_prefix(3);
        }
    }

    // Reads entries until the text ends, which is success only between entries. On failure, out
    // keeps the entries read so far, so the caller must discard it. When a key occurs twice, the
    // later value wins.
    bool parse(std::map<std::string, std::string, std::less<>>& out) {
        for (;;) {
            if (!skipSpace()) {
                return false;
            }
            if (at_ >= text_.size()) {
                return true;
            }
            std::string key;
            std::string value;
            if (!token(key) || !skipSpace()) {
                return false;
            }
            if (peek() == '=') {
                ++at_;
                if (!skipSpace() || !token(value) || !skipSpace()) {
                    return false;
                }
            } else {
                // An entry without '=' stands for itself: the text OK; maps "OK" to "OK".
                value = key;
            }
            if (peek() != ';') {
                return false;
            }
            ++at_;
            out[std::move(key)] = std::move(value);
        }
    }

private:
    // The '\0' at the end of the text matches none of the characters the callers test for, so a
    // cut-off entry fails without a separate bounds check.
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    // Skips white space and comments in any mixture. Fails only on a block comment that is never
    // closed; reaching the end of the text is a success.
    bool skipSpace() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const size_t end = text_.find('\n', at_);
                // Stops on the newline itself, which the next turn of the loop skips as white
                // space.
                at_ = end == std::string_view::npos ? text_.size() : end;
            } else if (text_.substr(at_, 2) == "/*") {
                const size_t end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) {
                    return false;
                }
                at_ = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    static bool isBare(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_$+/:.-").find(c) != std::string_view::npos;
    }

    // Reads a quoted string or a bare word into out, which the caller passes in empty because the
    // quoted branch appends. An empty quoted string is valid, but an empty bare word is an error;
    // that is how a stray character ends the parse. Since '/' is a bare character, "a//b" is one
    // word and starts no comment.
    bool token(std::string& out) {
        if (peek() != '"') {
            const size_t start = at_;
            while (at_ < text_.size() && isBare(text_[at_])) {
                ++at_;
            }
            out.assign(text_.substr(start, at_ - start));
            return at_ > start;
        }
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'U':
            case 'u':
                if (!unicodeEscape(out)) {
                    return false;
                }
                break;
            default:
                // An unknown escape stands for the character itself, which also covers \" and \\.
                out += escaped;
                break;
            }
        }
        return false;
    }

    bool unicodeEscape(std::string& out) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<uint32_t>(h - 'A' + 10);
            } else {
                return false;
            }
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    // The parser does not own the text; the string behind the view must outlive it.
    std::string_view text_;
    size_t at_ = 0;
};

// The .lproj folder names to try, best first: "fr-CA" tries fr-CA, fr_CA and fr; English comes last.
std::vector<std::string> localizationFolders() {
    std::vector<std::string> folders;
    auto add = [&](const std::string& name) {
        // Keeps the first place of a name and drops repeats. Plain "fr" yields the same name three
        // times but is listed once, and "en" stays early when it is already a preferred language.
        if (!name.empty() && std::find(folders.begin(), folders.end(), name) == folders.end()) {
            folders.push_back(name);
        }
    };
    for (const std::string& language : Locale::preferredLanguages()) {
        add(language);
        std::string underscored = language;
        std::replace(underscored.begin(), underscored.end(), '-', '_');
        add(underscored);
        add(language.substr(0, language.find('-')));
    }
    add("en");
    add("Base");
    return folders;
}

} // namespace

// Answers one shared object per location. When the location changes, a new bundle replaces the
// cached one, while callers still holding the old pointer keep a working bundle.
std::shared_ptr<const Bundle> Bundle::main() {
    static std::mutex mutex;
    static std::shared_ptr<Bundle> cached;
    const std::string path = mainBundlePath();
    std::lock_guard lock(mutex);
    if (!cached || cached->path_ != path) {
        cached = std::make_shared<Bundle>(path);
        // Set under the lock, before anyone else can see the object, because builtInPlugInsPath()
        // depends on it.
        cached->isMain_ = true;
    }
    return cached;
}

std::string Bundle::programName() {
    const std::shared_ptr<const Bundle> bundle = main();
    std::string name = bundle ? bundle->objectForInfoDictionaryKey(kNameKey).stringValue() : "";
    return name.empty() ? Paths::applicationName() : name;
}

std::shared_ptr<const Bundle> Bundle::withPath(const std::string& path) {
    if (!FileSystem::isDirectory(path)) {
        return nullptr;
    }
    // A new object each time, with its own caches. The folder needs no Info.plist; without one the
    // Info dictionary is empty.
    return std::make_shared<Bundle>(path);
}

Bundle::Bundle(std::string path) : path_(std::move(path)) {
    // Trailing slashes go, so that paths built by adding "/..." have no doubled separator:
    // "/a/b//" becomes "/a/b". The size check keeps the root "/" from becoming empty.
    while (path_.size() > 1 && path_.back() == '/') {
        path_.pop_back();
    }
}

std::string Bundle::resourcePath() const {
    return path_ + "/Resources";
}

std::string Bundle::builtInPlugInsPath() const {
    // Built from the executable and not from path_, so pointing the main bundle at another folder
    // does not move its plug-ins.
    if (isMain_) {
        return Paths::deletingLastComponent(executableFolder()) + "/lib/orvo3d";
    }
    return path_ + "/PlugIns";
}

const Value& Bundle::infoDictionary() const {
    // The dictionary is read once and not changed afterwards, so the returned reference can be
    // used without a lock. A later change of the file on disk goes unnoticed by this object.
    std::call_once(infoOnce_, [this] {
        const std::string file = path_ + "/Info.plist";
        Expected<Value> info = PropertyList::readFile(file);
        if (info && info->isDictionary()) {
            info_ = std::move(*info);
            return;
        }
        // A missing Info.plist is an ordinary case and stays silent; only a file that exists but
        // cannot be used is logged.
        if (FileSystem::exists(file)) {
            Log::error(kLogComponent,
                       "Cannot read " + file + ": " +
                           (info ? std::string("not a dictionary") : info.error().localizedDescription()));
        }
        info_ = Value::dictionary();
    });
    return info_;
}

const Value& Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    return infoDictionary()[key];
}

std::string Bundle::bundleIdentifier() const {
    // An identifier that is not a string counts as absent.
    const std::string* identifier = objectForInfoDictionaryKey(kIdentifierKey).asString();
    return identifier ? *identifier : std::string();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view subdirectory) const {
    if (name.empty()) {
        return std::nullopt;
    }
    // The type may be given with or without its dot: ".sh" and "sh" find the same file.
    if (!type.empty() && type.front() == '.') {
        type.remove_prefix(1);
    }
    std::string relative(name);
    if (!type.empty()) {
        relative += '.';
        relative += type;
    }
    if (!subdirectory.empty()) {
        relative = std::string(subdirectory) + "/" + relative;
    }
    // The unlocalized file comes first, so it hides a translated one of the same name. The
    // subdirectory sits inside the language folder: "readusername", "sh" and "Scripts" give
    // Scripts/readusername.sh, then fr.lproj/Scripts/readusername.sh.
    std::vector<std::string> candidates{relative};
    for (const std::string& folder : localizationFolders()) {
        candidates.push_back(folder + ".lproj/" + relative);
    }
    for (const std::string& candidate : candidates) {
        Expected<std::string> path = Paths::join(resourcePath(), candidate);
        // A refused path ends the whole search instead of moving on to the next candidate.
        if (!path) {
            return std::nullopt;
        }
        if (FileSystem::exists(*path)) {
            return *path;
        }
    }
    return std::nullopt;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
    const std::string tableName(table.empty() ? kDefaultTable : table);
    // The table name becomes part of a path by plain concatenation, so a name with a slash is not
    // looked up at all and the answer is value or key.
    if (tableName.find('/') == std::string::npos) {
        for (const std::string& folder : localizationFolders()) {
            // Language names go into the path the same way, so one that could point to another
            // folder is passed over.
            if (folder.find('/') != std::string::npos || folder.find("..") != std::string::npos) {
                continue;
            }
            const StringTable* strings =
                stringTable(resourcePath() + "/" + folder + ".lproj/" + tableName + ".strings");
            if (!strings) {
                continue;
            }
            // A table that lacks the key does not end the search; the next language's table may
            // have it.
            if (auto found = strings->find(key); found != strings->end()) {
                return found->second;
            }
        }
    }
    return std::string(value.empty() ? key : value);
}

const Bundle::StringTable* Bundle::stringTable(const std::string& file) const {
    // The lock is held while the file is read, so two threads asking for the same table do not
    // both parse it. The returned pointer stays valid after the unlock, because map nodes do not
    // move and no entry is removed or changed later.
    std::lock_guard lock(tablesMutex_);
    auto [entry, inserted] = tables_.try_emplace(file);
    // The empty entry is inserted before reading, so a missing or broken file is remembered as
    // such: it is neither read nor logged again.
    if (inserted) {
        if (Expected<std::string> text = FileSystem::readText(file)) {
            StringTable table;
            if (StringsParser(*text).parse(table)) {
                entry->second = std::move(table);
            } else {
                Log::error(kLogComponent, "Cannot parse the strings file " + file);
            }
        }
    }
    return entry->second ? &*entry->second : nullptr;
}

} // namespace fnd

namespace fnd {

bool Bundle::load() const {
    // Reads the Info dictionary inside this call, which works because infoOnce_ is a separate
    // flag; sharing one would deadlock. Failures are final too: a library added later is not
    // picked up by this object.
    std::call_once(loadOnce_, [this] {
        const std::string executable = objectForInfoDictionaryKey(kExecutableKey).stringValue();
        const bool plainName =
            !executable.empty() && executable != "." && executable != ".." && executable.find('/') == std::string::npos;
        if (!plainName || path_.empty() || path_.front() != '/') {
            Log::error(kLogComponent, "The bundle " + path_ + " names no library of its own");
            return;
        }
        const std::string library = path_ + "/" + executable;
        struct stat st {};
        // Checked before dlopen so that a missing file or a folder gets its own message.
        if (::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            Log::error(kLogComponent, "The bundle " + path_ + " has no library " + executable);
            return;
        }
        // RTLD_NOW resolves the library's functions here, so an unresolved one fails the load and
        // not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
        // The handle is never closed, so symbols outlive the bundle object.
        codeHandle_ = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!codeHandle_) {
            // dlerror() clears its message when read, so the pointer is fetched once and kept.
            const char* reason = ::dlerror();
            Log::error(kLogComponent, "Cannot load " + library + ": " + (reason ? reason : "unknown reason"));
        }
    });
    return codeHandle_ != nullptr;
}

void* Bundle::symbol(std::string_view name) const {
    if (!load() || name.empty()) {
        return nullptr;
    }
    // The copy supplies the terminating zero that a string_view does not promise.
    return ::dlsym(codeHandle_, std::string(name).c_str());
}

void* Bundle::symbolForInfoDictionaryKey(std::string_view key) const {
    const Value& name = objectForInfoDictionaryKey(key);
    // A missing or non-string value answers null before any library is loaded.
    return name.isString() ? symbol(name.stringValue()) : nullptr;
}

} // namespace fnd
