#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ui {

class ActionTarget;

// Classes made by name, for the places where data names the controller to create. The factory's object comes back
// as an ActionTarget; callers cast it to what they expect.
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<ActionTarget>()>;

    static void registerClass(std::string name, Factory factory);
    static bool isRegistered(std::string_view name);
    // nullptr when no class has the name.
    static std::shared_ptr<ActionTarget> make(std::string_view name);
    template <typename T> static std::shared_ptr<T> make(std::string_view name) {
        return std::dynamic_pointer_cast<T>(make(name));
    }
};

} // namespace ui
