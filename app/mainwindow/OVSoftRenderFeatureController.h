#pragma once

#include "platform/ui/ViewController.h"

#include <memory>

namespace ui {
class TextField;
} // namespace ui

// The soft-rendering introduction laid into the main content: a plain view holding its description label, whose
// text the host sets.
class OVSoftRenderFeatureController : public ui::ViewController {
public:
    void loadView() override;

    std::shared_ptr<ui::TextField> descriptionLabel;
};
