/*
 * Keeps interface builders in a process-wide table by name and runs one for an owner on request. A
 * second set marks the names a placeholder answers at the moment, and a third remembers names
 * placeholders took before. Registering either kind replaces the table entry, so the last
 * registration wins, and the marks are updated with it.
 */
#include "platform/ui/Nib.h"

#include "platform/foundation/Log.h"

#include <map>
#include <set>

namespace ui {
namespace {

std::map<std::string, Nib::Builder, std::less<>>& registry() {
    static std::map<std::string, Nib::Builder, std::less<>> builders;
    return builders;
}

std::set<std::string, std::less<>>& standIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

// Grows and is not pruned: neither a real registration nor unregisterNib takes a name out.
std::set<std::string, std::less<>>& everStandIns() {
    static std::set<std::string, std::less<>> names;
    return names;
}

} // namespace

void Nib::registerNib(std::string name, Builder builder) {
    // Comes first because the next line moves the name away.
    standIns().erase(name);
    registry()[std::move(name)] = std::move(builder);
}

void Nib::unregisterNib(std::string_view name) {
    auto& builders = registry();
    if (auto it = builders.find(name); it != builders.end()) {
        builders.erase(it);
    }
    if (auto it = standIns().find(name); it != standIns().end()) {
        standIns().erase(it);
    }
}

bool Nib::isRegistered(std::string_view name) {
    return registry().count(name) != 0;
}

void Nib::registerStandIn(std::string name, Builder builder) {
    standIns().insert(name);
    everStandIns().insert(name);
    registry()[std::move(name)] = std::move(builder);
}

bool Nib::isStandIn(std::string_view name) {
    return standIns().count(name) != 0;
}

std::vector<std::string> Nib::standInNames() {
    return {everStandIns().begin(), everStandIns().end()};
}

bool Nib::loadNibNamed(std::string_view name, ActionTarget& owner) {
    auto& builders = registry();
    auto it = builders.find(name);
    if (it == builders.end()) {
        fnd::Log::error("ui", "No interface named \"" + std::string(name) + "\" is registered");
        return false;
    }
    // The copy keeps the running function alive even if the builder replaces or unregisters its
    // own entry.
    Builder builder = it->second; // a builder may register others
    if (!builder(owner)) {
        fnd::Log::error("ui", "The interface \"" + std::string(name) + "\" could not be built for its owner");
        return false;
    }
    return true;
}

} // namespace ui
