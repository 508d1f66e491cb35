#pragma once

namespace ui {

// A pointer shape. Setting one shows it until another is set.
class Cursor {
public:
    enum class Kind { Arrow, PointingHand, IBeam };

    static Cursor arrowCursor() { return Cursor(Kind::Arrow); }
    static Cursor pointingHandCursor() { return Cursor(Kind::PointingHand); }
    static Cursor iBeamCursor() { return Cursor(Kind::IBeam); }
    // The cursor last set.
    static Cursor currentCursor();

    Kind kind() const { return kind_; }
    void set() const;

    bool operator==(const Cursor&) const = default;

private:
    explicit Cursor(Kind kind) : kind_(kind) {}
    Kind kind_;
};

} // namespace ui
