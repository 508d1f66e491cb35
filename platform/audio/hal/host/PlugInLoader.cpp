#include "platform/audio/hal/host/PlugInLoader.h"

#include "platform/foundation/Bundle.h"

#include <dlfcn.h>
#include <optional>
#include <sys/stat.h>

namespace hal {

namespace {

fnd::Error loadError(int64_t code, const std::string& what) {
    return fnd::Error::make(PlugInLoader::kErrorDomain, code, what);
}

bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The function names of the factories that serve `type`, in the order the Info.plist lists them.
std::vector<std::string> factoryFunctions(const fnd::Value& info, const PlugInUUID& type) {
    std::vector<std::string> names;
    const fnd::Dictionary* types = info[PlugInLoader::kPlugInTypesKey].asDictionary();
    const fnd::Dictionary* factories = info[PlugInLoader::kPlugInFactoriesKey].asDictionary();
    if (types == nullptr || factories == nullptr) {
        return names;
    }
    for (const auto& [typeText, factoryList] : *types) {
        if (PlugInUUID::parse(typeText) != type || !factoryList.isArray()) {
            continue;
        }
        for (const fnd::Value& factoryText : *factoryList.asArray()) {
            const std::string* text = factoryText.asString();
            const auto factory = text ? PlugInUUID::parse(*text) : std::nullopt;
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

} // namespace

fnd::Expected<LoadedPlugIn> PlugInLoader::load(const std::string& bundlePath) {
    auto bundle = fnd::Bundle::withPath(bundlePath);
    if (!bundle) {
        return loadError(kBundleMissing, "No plug-in bundle at " + bundlePath);
    }
    const fnd::Value& info = bundle->infoDictionary();
    const std::string executable = info[kExecutableKey].stringValue();
    const std::string library = bundlePath + "/" + executable;
    struct stat st {};
    if (!isPlainFileName(executable) || ::stat(library.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return loadError(kExecutableInvalid, "The plug-in " + bundlePath + " names no library in its folder");
    }
    const auto functions = factoryFunctions(info, kPlugInTypeUUID);
    if (functions.empty()) {
        return loadError(kTypeNotServed, "The plug-in " + bundlePath + " serves no audio-server driver type");
    }
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        return loadError(kLibraryNotLoaded, "Cannot load " + library + ": " + (reason ? reason : "unknown reason"));
    }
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
    if (object == nullptr || *object == nullptr) {
        return loadError(kFactoryRefused, "The factory of " + bundlePath + " refused the driver type");
    }
    void* driver = nullptr;
    if ((*object)->QueryInterface == nullptr ||
        (*object)->QueryInterface(object, kPlugInDriverInterfaceUUID, &driver) != kPlugInNoError || driver == nullptr) {
        return loadError(kInterfaceMissing, "The plug-in " + bundlePath + " has no driver interface");
    }
    return LoadedPlugIn{static_cast<PlugInDriverRef>(driver), bundle->bundleIdentifier(), bundlePath};
}

} // namespace hal
