#pragma once

namespace ui {

// The edges and sizes a constraint relates, numbered as the platform numbers them. Vertical attributes are measured
// downward, as constraint constants are: a top constant of 50 puts a view 50 points below its partner's top.
enum class LayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    LastBaseline = 11,
    FirstBaseline = 12,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

enum class LayoutOrientation { Horizontal = 0, Vertical = 1 };

// Priorities: 1000 is required; the named levels are the platform's.
using LayoutPriority = float;
inline constexpr LayoutPriority kLayoutPriorityRequired = 1000.0f;
inline constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750.0f;
inline constexpr LayoutPriority kLayoutPriorityDragThatCanResizeWindow = 510.0f;
inline constexpr LayoutPriority kLayoutPriorityWindowSizeStayPut = 500.0f;
inline constexpr LayoutPriority kLayoutPriorityDragThatCannotResizeWindow = 490.0f;
inline constexpr LayoutPriority kLayoutPriorityDefaultLow = 250.0f;
inline constexpr LayoutPriority kLayoutPriorityFittingSizeCompression = 50.0f;

} // namespace ui
