#pragma once

#include "platform/audio/hal/PlugInInterface.h"
#include "platform/foundation/Expected.h"

#include <string>

namespace hal {

// A driver plug-in that has been loaded: its driver reference and what identifies it.
struct LoadedPlugIn {
    PlugInDriverRef driver = nullptr;
    std::string identifier;
    std::string bundlePath;
};

// Loads a driver plug-in from its bundle folder, as the audio server does: the Info.plist names the shared library
// ("CFBundleExecutable", a file directly in the folder) and, for kPlugInTypeUUID under "CFPlugInTypes", the
// factories that serve it, whose exported functions "CFPlugInFactories" names. The factory must answer the type and
// its result the driver interface; anything else is refused with an error naming the step. A library once loaded
// stays loaded for the life of the process: a driver keeps state and threads of its own that outlive any host.
class PlugInLoader {
public:
    static constexpr const char* kErrorDomain = "PlugInLoaderErrorDomain";
    enum ErrorCode : int64_t {
        kBundleMissing = 1,
        kExecutableInvalid,
        kTypeNotServed,
        kFactoryMissing,
        kLibraryNotLoaded,
        kFactoryRefused,
        kInterfaceMissing,
    };
    static constexpr const char* kPlugInTypesKey = "CFPlugInTypes";
    static constexpr const char* kPlugInFactoriesKey = "CFPlugInFactories";
    static constexpr const char* kExecutableKey = "CFBundleExecutable";

    static fnd::Expected<LoadedPlugIn> load(const std::string& bundlePath);
    // Whether the library the bundle at `bundlePath` names is the very file this process last loaded from there. A
    // bundle replaced since (a new installation) loads as a library of its own, beside the old one.
    static bool isLoadedFile(const std::string& bundlePath);
};

} // namespace hal
