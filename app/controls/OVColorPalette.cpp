/*
 * Builds the interface's fixed colours and two gradients from literals. The byte-valued colours go
 * through one local helper that scales them to fractions, while three others are given as
 * fractions straight to the device space. No state is shared between the functions, so they can be
 * called in any order.
 */
#include "app/controls/OVColorPalette.h"

namespace {

// Only the three channels are scaled; `alpha` is already a fraction and passes through unchanged.
// The divisor is the double 255.0 because an integer division would turn every channel from 0 to
// 254 into 0. With it, 195 becomes about 0.7647 and 255 becomes exactly 1.
ui::Color of255(int red, int green, int blue, double alpha) {
    return ui::Color::rgb(red / 255.0, green / 255.0, blue / 255.0, alpha);
}

} // namespace

ui::Color colorFFFFFFAlpha80() {
    return of255(255, 255, 255, 0.8);
}

ui::Color colorC3CAD4Alpha58() {
    return of255(195, 202, 212, 0.58);
}

ui::Color color383A3E() {
    return of255(56, 58, 62, 1);
}

ui::Color color393D42() {
    return of255(57, 61, 66, 1);
}

ui::Color colorC3CAD4Alpha80() {
    return of255(195, 202, 212, 0.8);
}

ui::Color color0C5CE1() {
    return of255(12, 92, 225, 1);
}

ui::Color color8596B3() {
    return of255(133, 150, 179, 1);
}

ui::Color colorC3CAD4_2() {
    return of255(195, 202, 212, 1);
}

ui::Color colorFFFFFF() {
    return of255(255, 255, 255, 1);
}

ui::Color color222225() {
    return of255(34, 34, 37, 1);
}

ui::Color color232529() {
    return of255(35, 37, 41, 1);
}

ui::Color colorCAD3E1() {
    return of255(202, 211, 225, 1);
}

// Built without `of255`, which would give a calibrated colour and a slightly different value: the
// B3 in the name is 179, and 179 / 255 is about 0.702, not 0.7.
ui::Color colorDevice00B3CC() {
    return ui::Color::deviceRGB(0, 0.7, 0.8, 1);
}

ui::Color colorDeviceB366E6() {
    return ui::Color::deviceRGB(0.7, 0.4, 0.9, 1);
}

ui::Color colorDeviceE63380() {
    return ui::Color::deviceRGB(0.9, 0.2, 0.5, 1);
}

ui::Color color567F9E() {
    return of255(86, 127, 158, 1);
}

ui::Color color0C6DCE() {
    return of255(12, 109, 206, 1);
}

ui::Color color186FEB() {
    return of255(24, 111, 235, 1);
}

ui::Color color383A3E_3() {
    return of255(56, 58, 62, 1);
}

ui::Color color437FC9() {
    return of255(67, 127, 201, 1);
}

ui::Color color156DFF() {
    return of255(21, 109, 255, 1);
}

ui::Color color31538A() {
    return of255(49, 83, 138, 1);
}

ui::Color color373F4B() {
    return of255(55, 63, 75, 1);
}

ui::Color color505B6D() {
    return of255(80, 91, 109, 1);
}

ui::Color color313338() {
    return of255(49, 51, 56, 1);
}

ui::Color color313338Alpha35() {
    return of255(49, 51, 56, 0.35);
}

ui::Color color313338_2() {
    return of255(49, 51, 56, 1);
}

ui::Color colorC3CAD4_3() {
    return of255(195, 202, 212, 1);
}

ui::Color color393D42_2() {
    return of255(57, 61, 66, 1);
}

ui::Color color232529_2() {
    return of255(35, 37, 41, 1);
}

ui::Color colorEDF7FFAlpha70() {
    return of255(237, 247, 255, 0.7);
}

ui::Color color191B1F_2() {
    return of255(25, 27, 31, 1);
}

ui::Color color45494D() {
    return of255(69, 73, 77, 1);
}

ui::Color color7EAFFE() {
    return of255(126, 175, 254, 1);
}

// The blue channel is 1 of 255, about 0.0039, so the base is nearly black but not equal to black.
ui::Color progressOverlayColor() {
    // The alpha is replaced, not multiplied, as the overlay's translucency must not depend on the base.
    return of255(0, 0, 1, 1.0).withAlphaComponent(0.79);
}

// The dereference needs the factory to yield a gradient for this list, so an edited list must stay
// one that it accepts.
ui::Gradient eqLineGradient() {
    return *ui::Gradient::withColorsAndLocations({{of255(54, 147, 253, 1.0), 0.0}, {of255(22, 110, 255, 1.0), 1.0}});
}

// Change both stops together, because the fill is even only while their colours match.
ui::Gradient eqLineFillGradient() {
    return *ui::Gradient::withColorsAndLocations({{of255(42, 73, 115, 1.0), 0.35}, {of255(42, 73, 115, 1.0), 0.35}});
}
