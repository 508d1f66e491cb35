#include "platform/ui/Nib.h"

#include "platform/foundation/Log.h"

#include <map>

namespace ui {
namespace {

std::map<std::string, Nib::Builder, std::less<>>& registry() {
    static std::map<std::string, Nib::Builder, std::less<>> builders;
    return builders;
}

} // namespace

void Nib::registerNib(std::string name, Builder builder) {
    registry()[std::move(name)] = std::move(builder);
}

void Nib::unregisterNib(std::string_view name) {
    auto& builders = registry();
    if (auto it = builders.find(name); it != builders.end()) {
        builders.erase(it);
    }
}

bool Nib::isRegistered(std::string_view name) {
    return registry().count(name) != 0;
}

bool Nib::loadNibNamed(std::string_view name, ActionTarget& owner) {
    auto& builders = registry();
    auto it = builders.find(name);
    if (it == builders.end()) {
        fnd::Log::error("ui", "No interface named \"" + std::string(name) + "\" is registered");
        return false;
    }
    Builder builder = it->second; // a builder may register others
    if (!builder(owner)) {
        fnd::Log::error("ui", "The interface \"" + std::string(name) + "\" could not be built for its owner");
        return false;
    }
    return true;
}

} // namespace ui
