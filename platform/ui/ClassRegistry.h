#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class ActionTarget;

// Classes made by name, for the places where data names the controller to create. The factory's object comes back
// as an ActionTarget; callers cast it to what they expect.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<ActionTarget>()>;

    static void registerClass(std::string name, Factory factory);
    static bool isRegistered(std::string_view name);
    // Registers a placeholder that answers the name until a real one is registered under it; the start-up's check
    // asks isStandIn to tell the two apart.
    static void registerStandIn(std::string name, Factory factory);
    // Whether the name is answered by a placeholder registered with registerStandIn.
    static bool isStandIn(std::string_view name);
    // Every name a placeholder was ever registered under, whoever answers it now.
    static std::vector<std::string> standInNames();
    // nullptr when no class has the name.
    static std::shared_ptr<ActionTarget> make(std::string_view name);
    template <typename T> static std::shared_ptr<T> make(std::string_view name) {
        return std::dynamic_pointer_cast<T>(make(name));
    }
};

} // namespace ui
