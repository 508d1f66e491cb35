/*
 * Turns a bundle path into a driver reference: the bundle's information names the library and the
 * factory functions, the library is opened, a factory is called, and its object is asked for the
 * driver interface. Each step that fails returns an error with a code of its own. A table shared
 * by the whole process records which file each library path was loaded from; loading updates it,
 * and isLoadedFile compares it with the file on disk now.
 */
#include "platform/audio/hal/host/PlugInLoader.h"

#include "platform/foundation/Bundle.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace hal {

namespace {

fnd::Error loadError(int64_t code, const std::string& what) {
    return fnd::Error::make(PlugInLoader::kErrorDomain, code, what);
}

// The name is appended to the bundle path, so a slash or a dot name could lead out of the folder,
// and an embedded NUL would cut the path short at c_str().
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The function names of the factories that serve `type`, in the order the Info.plist lists them.
std::vector<std::string> factoryFunctions(const fnd::Value& info, const PlugInUUID& type) {
    std::vector<std::string> names;
    const fnd::Dictionary* types = info[PlugInLoader::kPlugInTypesKey].asDictionary();
    const fnd::Dictionary* factories = info[PlugInLoader::kPlugInFactoriesKey].asDictionary();
    // The empty list makes load fail with kTypeNotServed.
    if (types == nullptr || factories == nullptr) {
        return names;
    }
    for (const auto& [typeText, factoryList] : *types) {
        // Identifiers are compared as parsed values, not as text; a key that does not parse equals
        // no type and is passed over.
        if (PlugInUUID::parse(typeText) != type || !factoryList.isArray()) {
            continue;
        }
        for (const fnd::Value& factoryText : *factoryList.asArray()) {
            const std::string* text = factoryText.asString();
            const auto factory = text ? PlugInUUID::parse(*text) : std::nullopt;
            // Without this skip, an entry that does not parse would match every factory key that
            // does not parse either, since two empty optionals compare equal.
            if (!factory) {
                continue;
            }
            for (const auto& [key, function] : *factories) {
                if (PlugInUUID::parse(key) == factory && function.isString() && !function.asString()->empty()) {
                    names.push_back(*function.asString());
                }
            }
        }
    }
    return names;
}

// The file each library path was last loaded from. The dynamic loader hands out the library it already has for a
// path it has seen, so a file replaced at that path must come in under a name of its own.
struct LoadedFiles {
    std::mutex mutex;
    std::map<std::string, std::pair<dev_t, ino_t>> byPath;
};

LoadedFiles& loadedFiles() {
    // Never destroyed, so the table and its mutex remain usable while the process runs its exit
    // handlers.
    static LoadedFiles& files = *new LoadedFiles();
    return files;
}

// Joins the path the same way load does, because the result must equal the key load recorded.
// Empty when there is no bundle.
std::string libraryOf(const std::string& bundlePath) {
    auto bundle = fnd::Bundle::withPath(bundlePath);
    return bundle ? bundlePath + "/" + bundle->infoDictionary()[PlugInLoader::kExecutableKey].stringValue() : "";
}

// A replaced library is opened through a descriptor that stays open for the life of the process (as the library
// stays loaded), so that its name is never reused.
void* openLibrary(const std::string& library, const struct stat& file) {
    LoadedFiles& files = loadedFiles();
    // Held across dlopen, so that looking up, loading and recording a path are one step. The
    // library's initializers run under this lock and must not call back into load or isLoadedFile,
    // as the mutex is not recursive.
    std::lock_guard lock(files.mutex);
    auto known = files.byPath.find(library);
    void* handle = nullptr;
    // A path not seen before, or one still holding the recorded file, opens by its own name. If
    // inode 10 was recorded and the path now holds inode 20, the other branch opens it under a
    // name such as /proc/self/fd/7.
    if (known == files.byPath.end() || known->second == std::make_pair(file.st_dev, file.st_ino)) {
        handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        const int fd = ::open(library.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat opened {};
        // The file may have been replaced again since the caller's stat; a descriptor for a
        // different file is refused, so the identity recorded below is that of the file loaded.
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == file.st_dev && opened.st_ino == file.st_ino) {
            handle = ::dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (handle == nullptr && fd >= 0) {
            ::close(fd);
        }
    }
    // A failed load leaves the earlier record in place, since the library loaded before is still
    // the one known for this path.
    if (handle != nullptr) {
        files.byPath[library] = {file.st_dev, file.st_ino};
    }
    return handle;
}

} // namespace

// False when the path was never loaded through here, when the file has since been replaced or
// removed, and when the bundle cannot be read.
bool PlugInLoader::isLoadedFile(const std::string& bundlePath) {
    const std::string library = libraryOf(bundlePath);
    struct stat file {};
    if (library.empty() || ::stat(library.c_str(), &file) != 0) {
        return false;
    }
    LoadedFiles& files = loadedFiles();
    std::lock_guard lock(files.mutex);
    auto known = files.byPath.find(library);
    return known != files.byPath.end() && known->second == std::make_pair(file.st_dev, file.st_ino);
}

fnd::Expected<LoadedPlugIn> PlugInLoader::load(const std::string& bundlePath) {
    auto bundle = fnd::Bundle::withPath(bundlePath);
    if (!bundle) {
        return loadError(kBundleMissing, "No plug-in bundle at " + bundlePath);
    }
    const fnd::Value& info = bundle->infoDictionary();
    const std::string executable = info[kExecutableKey].stringValue();
    const std::string library = bundlePath + "/" + executable;
    struct stat st {};
    // The result of stat is kept for openLibrary, which tells a replaced file by its device and
    // inode.
    if (!isPlainFileName(executable) || ::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return loadError(kExecutableInvalid, "The plug-in " + bundlePath + " names no library in its folder");
    }
    const auto functions = factoryFunctions(info, kPlugInTypeUUID);
    // Checked before the library is opened, because dlopen already runs the library's
    // initializers.
    if (functions.empty()) {
        return loadError(kTypeNotServed, "The plug-in " + bundlePath + " serves no audio-server driver type");
    }
    void* handle = openLibrary(library, st);
    if (handle == nullptr) {
        // dlerror can have nothing to report when openLibrary gave up before reaching dlopen.
        const char* reason = ::dlerror();
        return loadError(kLibraryNotLoaded, "Cannot load " + library + ": " + (reason ? reason : "unknown reason"));
    }
    // The first listed function that the library exports is used: with A and B listed and only B
    // exported, B is called. If it then refuses the type, no later one is tried.
    PlugInFactory factory = nullptr;
    for (const auto& name : functions) {
        if (void* symbol = ::dlsym(handle, name.c_str())) {
            factory = reinterpret_cast<PlugInFactory>(symbol);
            break;
        }
    }
    if (factory == nullptr) {
        return loadError(kFactoryMissing, "The plug-in " + bundlePath + " exports none of its factories");
    }
    auto* object = static_cast<PlugInDriverRef>(factory(nullptr, &kPlugInTypeUUID));
    // The reference points to a pointer to the function table, so both levels are checked before a
    // function is called through it.
    if (object == nullptr || *object == nullptr) {
        return loadError(kFactoryRefused, "The factory of " + bundlePath + " refused the driver type");
    }
    void* driver = nullptr;
    if ((*object)->QueryInterface == nullptr ||
        (*object)->QueryInterface(object, kPlugInDriverInterfaceUUID, &driver) != kPlugInNoError || driver == nullptr) {
        return loadError(kInterfaceMissing, "The plug-in " + bundlePath + " has no driver interface");
    }
    // The result carries the reference QueryInterface gave, not the factory's object, as the two
    // may differ.
    return LoadedPlugIn{static_cast<PlugInDriverRef>(driver), bundle->bundleIdentifier(), bundlePath};
}

} // namespace hal
