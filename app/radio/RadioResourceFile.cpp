/*
 * Turns a plain resource name into parsed JSON in three steps, each of which can end the call:
 * find the file in the main bundle, read it up to the size cap, and parse it.
 */
#include "app/radio/RadioResourceFile.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileSystem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <optional>

namespace {
constexpr const char* kDataFolder = "data";
} // namespace

fnd::Expected<fnd::Value> RadioResourceFile::readJson(std::string_view fileName) {
    const std::string name(fileName);
    std::optional<std::string> path;
    std::shared_ptr<const fnd::Bundle> bundle = fnd::Bundle::main();
    // Checked before the lookup, so a refused name leaves path unset and ends as a missing file,
    // as does a null bundle. "a/b.json" is refused whole, not cut down to "b.json".
    if (bundle && !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) {
        path = bundle->pathForResource(name, {}, kDataFolder);
        if (!path) {
            path = bundle->pathForResource(name);
        }
    }
    if (!path) {
        fnd::Log::error(kLogComponent, "Error:" + name + " file is missing");
        return fnd::Error::make(kCocoaErrorDomain, kFileReadNoSuchFileError,
                                "the radio list " + name + " is missing from the resources");
    }
    auto contents = fnd::FileSystem::read(*path, kMaxBytes);
    if (!contents) {
        fnd::Log::error(kLogComponent, "Error:Please " + name + " file");
        // The reader's own error is passed on, so the caller can still tell an unreadable file
        // from a missing one.
        return contents.error();
    }
    auto json = fnd::Json::parse(contents.value());
    if (!json) {
        fnd::Log::error(kLogComponent, "Error:Please " + name + " file");
        return json.error();
    }
    return json;
}
