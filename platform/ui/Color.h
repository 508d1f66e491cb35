#pragma once

namespace ui {

// An RGBA colour with exact double components (0…1, not premultiplied). The colour space is kept so that device and
// calibrated colours made from the same numbers stay distinguishable; drawing treats them alike. White-space colours
// store their white value in red, green and blue.
class Color {
public:
    enum class Space { CalibratedRGB, DeviceRGB, CalibratedWhite, DeviceWhite };

    constexpr Color() = default;

    static constexpr Color rgb(double r, double g, double b, double a = 1.0) {
        return {r, g, b, a, Space::CalibratedRGB};
    }
    static constexpr Color deviceRGB(double r, double g, double b, double a = 1.0) {
        return {r, g, b, a, Space::DeviceRGB};
    }
    static constexpr Color white(double w, double a = 1.0) { return {w, w, w, a, Space::CalibratedWhite}; }
    static constexpr Color deviceWhite(double w, double a = 1.0) { return {w, w, w, a, Space::DeviceWhite}; }

    // Named colours; the dynamic ones take their dark-appearance values, the look of the whole product.
    static constexpr Color clear() { return white(0.0, 0.0); }
    static constexpr Color whiteColor() { return white(1.0); }
    static constexpr Color black() { return white(0.0); }
    static constexpr Color gray() { return white(0.5); }
    static constexpr Color darkGray() { return white(1.0 / 3.0); }
    static constexpr Color lightGray() { return white(2.0 / 3.0); }
    static constexpr Color red() { return rgb(1, 0, 0); }
    static constexpr Color green() { return rgb(0, 1, 0); }
    static constexpr Color blue() { return rgb(0, 0, 1); }
    static constexpr Color yellow() { return rgb(1, 1, 0); }
    static constexpr Color systemBlue() { return rgb(10.0 / 255.0, 132.0 / 255.0, 1.0); }
    static constexpr Color labelColor() { return white(1.0, 0.85); }
    static constexpr Color secondaryLabel() { return white(1.0, 0.55); }
    static constexpr Color highlightColor() { return white(1.0); }
    static constexpr Color windowBackground() { return rgb(50.0 / 255.0, 50.0 / 255.0, 50.0 / 255.0); }

    constexpr double redComponent() const { return r_; }
    constexpr double greenComponent() const { return g_; }
    constexpr double blueComponent() const { return b_; }
    constexpr double alphaComponent() const { return a_; }
    constexpr double whiteComponent() const { return r_; }
    constexpr Space colorSpace() const { return space_; }

    // The same colour with its alpha replaced (not multiplied).
    constexpr Color withAlphaComponent(double alpha) const { return {r_, g_, b_, alpha, space_}; }

    // Make this the current graphics context's fill and stroke colour, or only one of them. Nothing happens when
    // there is no current context.
    void set() const;
    void setFill() const;
    void setStroke() const;

    constexpr bool operator==(const Color&) const = default;

private:
    constexpr Color(double r, double g, double b, double a, Space s) : r_(r), g_(g), b_(b), a_(a), space_(s) {}

    double r_ = 0.0, g_ = 0.0, b_ = 0.0, a_ = 0.0;
    Space space_ = Space::CalibratedWhite;
};

} // namespace ui
