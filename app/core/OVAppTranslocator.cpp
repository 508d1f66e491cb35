/*
 * Returns the main bundle's path, or nothing if the bundle is missing or its path empty.
 */
#include "app/core/OVAppTranslocator.h"

#include "platform/foundation/Bundle.h"

std::optional<std::string> OVAppTranslocator::appOriginalURL() {
    const auto bundle = fnd::Bundle::main();
    if (!bundle || bundle->bundlePath().empty()) {
        return std::nullopt;
    }
    return bundle->bundlePath();
}
