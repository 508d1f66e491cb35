#include "platform/ui/ClassRegistry.h"

#include "platform/ui/ActionTarget.h"

#include <map>

namespace ui {
namespace {

std::map<std::string, ClassRegistry::Factory, std::less<>>& registry() {
    static std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
    return factories;
}

} // namespace

void ClassRegistry::registerClass(std::string name, Factory factory) {
    registry()[std::move(name)] = std::move(factory);
}

bool ClassRegistry::isRegistered(std::string_view name) {
    return registry().count(name) != 0;
}

std::shared_ptr<ActionTarget> ClassRegistry::make(std::string_view name) {
    auto it = registry().find(name);
    return it != registry().end() && it->second ? it->second() : nullptr;
}

} // namespace ui
