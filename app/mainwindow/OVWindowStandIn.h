#pragma once

#include "platform/foundation/Log.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>
#include <utility>

// Fills the place of a secondary window until its subsystem registers it: a small window with the window's name in
// grey text. `Base` is the window controller class the router expects.
template <typename Base> class OVWindowStandIn : public Base {
public:
    explicit OVWindowStandIn(std::string name) : name_(std::move(name)) {}

    const std::string& standInName() const { return name_; }

    void loadWindow() override {
        auto window =
            std::make_shared<ui::Window>(ui::Rect{0, 0, 320, 120}, ui::Window::kTitled | ui::Window::kClosable);
        window->setTitle(name_);
        auto label = ui::TextField::labelWithString(name_);
        label->setFont(ui::Font::systemFont(10));
        label->setTextColor(ui::Color::gray());
        label->setFrame({8, 6, 300, 14});
        window->contentView()->addSubview(label);
        fnd::Log::writef(fnd::LogLevel::Info, "OVRouter", "%s: stand-in window", name_.c_str());
        this->setWindow(window);
    }

private:
    std::string name_;
};
