#include "app/radio/Collections.h"

#include "app/radio/RadioResourceFile.h"
#include "platform/foundation/Value.h"

namespace {
constexpr const char* kCollectionsFile = "collections.json";
} // namespace

std::shared_ptr<Collections> Collections::localCollections() {
    // Built once for the process: the list is part of the program, it does not change while it runs.
    static const std::shared_ptr<Collections> list = [] {
        fnd::Expected<fnd::Value> json = RadioResourceFile::readJson(kCollectionsFile);
        return Collections::make(json ? json.value() : fnd::Value::dictionary());
    }();
    return list;
}
