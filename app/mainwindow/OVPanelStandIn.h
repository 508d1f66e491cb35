#pragma once

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>
#include <utility>

// Fills a panel's place until the panel's own folder registers it: the panel background with the panel's name in
// small grey text, so a person looking at the window sees which place is still waiting. `Contract` is the panel's
// contract (OVMainPanels.h), whose members all have harmless defaults.
template <typename Contract> class OVPanelStandIn : public Contract {
public:
    explicit OVPanelStandIn(std::string name) : name_(std::move(name)) {}

    const std::string& standInName() const { return name_; }

    void loadView() override {
        auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, 100, 100});
        background->setBackgroundColor(ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256));
        auto label = ui::TextField::labelWithString(name_);
        label->setFont(ui::Font::systemFont(10));
        label->setTextColor(ui::Color::lightGray());
        label->setFrame({8, 6, 300, 14});
        background->addSubview(label);
        this->setView(background);
    }

private:
    std::string name_;
};
