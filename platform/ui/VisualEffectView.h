#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/View.h"

namespace ui {

// A translucent backdrop: a material's tint over what lies behind it, blurred. Within a window the blur takes what
// the window drew underneath; behind the window there is no desktop to blur here, so the tint is drawn denser. With
// the reduce-transparency setting, or while inactive, the material is drawn opaque. Numbering is the platform's.
class VisualEffectView : public View {
public:
    enum class Material {
        AppearanceBased = 0,
        Light = 1,
        Dark = 2,
        Titlebar = 3,
        Selection = 4,
        Menu = 5,
        Popover = 6,
        Sidebar = 7,
        MediumLight = 8,
        UltraDark = 9,
        HeaderView = 10,
        Sheet = 11,
        WindowBackground = 12,
        HUDWindow = 13,
        FullScreenUI = 15,
        ToolTip = 17,
        ContentBackground = 18,
        UnderWindowBackground = 21,
        UnderPageBackground = 22,
    };
    enum class BlendingMode { BehindWindow = 0, WithinWindow = 1 };
    enum class State { FollowsWindowActiveState = 0, Active = 1, Inactive = 2 };

    static constexpr double kBlurRadius = 20.0;
    static constexpr double kSaturation = 1.6;

    using View::View;

    Material material() const { return material_; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return blending_; }
    void setBlendingMode(BlendingMode mode);
    State state() const { return state_; }
    void setState(State state);
    bool isEmphasized() const { return emphasized_; }
    void setEmphasized(bool emphasized) { emphasized_ = emphasized; }
    // The material's colour, its alpha as drawn over a blurred backdrop.
    static Color tintForMaterial(Material material);

    bool allowsVibrancy() const override { return true; }
    void drawRect(const Rect& dirtyRect) override;

private:
    Material material_ = Material::AppearanceBased;
    BlendingMode blending_ = BlendingMode::BehindWindow;
    State state_ = State::FollowsWindowActiveState;
    bool emphasized_ = false;
};

} // namespace ui
