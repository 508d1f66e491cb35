/*
 * Keeps name-to-factory tables in function-local statics, so they exist from their first use, even
 * when another file registers a class during static initialisation. One map answers make for real
 * classes and placeholders alike; two sets beside it record which names a placeholder answers now
 * and which one ever answered.
 */
#include "platform/ui/ClassRegistry.h"

#include "platform/ui/ActionTarget.h"

#include <map>
#include <set>

namespace ui {
namespace {

std::map<std::string, ClassRegistry::Factory, std::less<>>& registry() {
    static std::map<std::string, ClassRegistry::Factory, std::less<>> factories;
    return factories;
}

std::set<std::string, std::less<>>& standIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

std::set<std::string, std::less<>>& everStandIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

} // namespace

void ClassRegistry::registerClass(std::string name, Factory factory) {
    // Done before the move below, which may leave name empty.
    standIns().erase(name);
    registry()[std::move(name)] = std::move(factory);
}

bool ClassRegistry::isRegistered(std::string_view name) {
    return registry().count(name) != 0;
}

void ClassRegistry::registerStandIn(std::string name, Factory factory) {
    standIns().insert(name);
    everStandIns().insert(name);
    registry()[std::move(name)] = std::move(factory);
}

bool ClassRegistry::isStandIn(std::string_view name) {
    return standIns().count(name) != 0;
}

std::vector<std::string> ClassRegistry::standInNames() {
    return {everStandIns().begin(), everStandIns().end()};
}

std::shared_ptr<ActionTarget> ClassRegistry::make(std::string_view name) {
    auto it = registry().find(name);
    // A name registered with an empty function gives nullptr, as an unknown name does, instead of
    // throwing.
    return it != registry().end() && it->second ? it->second() : nullptr;
}

} // namespace ui
