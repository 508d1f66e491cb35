#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"

// The product's fixed interface colours. Every call makes a new colour (or gradient): nothing is kept, and equal
// names (`color313338` and `color313338_2`) are separate functions for separate callers. Components are n/255
// exactly; the three device colours are the decimal fractions themselves in the device space.

// Text of the update notice's description (`OVUpdateNotificationController`) and of the effect-interrupted…
ui::Color colorFFFFFFAlpha80();
// Title colour of the update notice's buttons.
ui::Color colorC3CAD4Alpha58();
// Knob of the slider cells (`OVOrvoSliderCell`, `OVOrvoGradientSliderCell`) while the slider is inactive (an…
ui::Color color383A3E();
// Background of the title bar of `OVAsyncProgressViewController` and of the alert bar of…
ui::Color color393D42();
// Title of the suppress check box of alert windows (`OVCustomAlertWindowController`,…
ui::Color colorC3CAD4Alpha80();
// `fillColor` of the stroke buttons in the release-notes, asynchronous-progress, alert and device-permission…
ui::Color color0C5CE1();
// `strokeColor` of the same buttons and of the buttons of `OVOrvoLogoSettingController`.
ui::Color color8596B3();
// `textNormalColor` of those buttons and the title colour of their default text attributes.
ui::Color colorC3CAD4_2();
// `textFillColor` of those buttons, the title colour of their alternate text attributes, and the title of bold…
ui::Color colorFFFFFF();
// Equalizer wave while the equalizer is inactive (`OVEQView`).
ui::Color color222225();
// Equalizer wave while active (`OVEQView`; the caller lowers its alpha to 0.3 in one mode).
ui::Color color232529();
// Bar of the two-state switch cell (`OVTwoStateSwitchCell`).
ui::Color colorCAD3E1();
// Fractions; stop at location 0 of the track gradient of `OVOrvoSliderCell` (with alpha 0.5 also of its…
ui::Color colorDevice00B3CC();
// Fractions; stop at location 0.75 of that gradient.
ui::Color colorDeviceB366E6();
// Fractions; stop at location 1 of that gradient.
ui::Color colorDeviceE63380();
// Stop at location 0 of the highlight gradient of `OVOrvoSliderCell`.
ui::Color color567F9E();
// Stop at location 0.75 of that gradient.
ui::Color color0C6DCE();
// Stop at location 1 of that gradient.
ui::Color color186FEB();
// Flat fill of the track from its start to the knob in the slider cells while the slider is inactive and…
ui::Color color383A3E_3();
// The 2-point centre mark of `OVOrvoGradientSliderCell` while the slider is active.
ui::Color color437FC9();
// Bar of the two-state switch cell in the on state.
ui::Color color156DFF();
// Active background of `OVButtonBackgroundView`; the equalizer panel (`OVEqualizerViewController`).
ui::Color color31538A();
// Inactive background of `OVButtonBackgroundView`; background of `OVCustomImageView`; the equalizer panel.
ui::Color color373F4B();
// Band line of `OVEQLineView` while the equalizer is inactive.
ui::Color color505B6D();
// Lines drawn by `OVEQLineView`.
ui::Color color313338();
// Lines drawn by `OVEQLineView`.
ui::Color color313338Alpha35();
// A colour of the equalizer view kept in a process-wide variable that is set once.
ui::Color color313338_2();
// Text of the dB value labels of `OVEQLineView`.
ui::Color colorC3CAD4_3();
// Background of alert, progress, notification and release-notes windows; the onboarding video view…
ui::Color color393D42_2();
// Background of the collection view of `OVCollectionViewController` and layer background of…
ui::Color color232529_2();
// Text of the release notes.
ui::Color colorEDF7FFAlpha70();
// Background view of `OVOrvoUpgradeWindowController`, `OVExperienceMoreAlertWindowController` and…
ui::Color color191B1F_2();
// Background view of `OVDevicePermissionDeniedAlert`.
ui::Color color45494D();
// Description text of `OVPresetAlertController`.
ui::Color color7EAFFE();
// Background of the progress panels (`OVProgressController`, `OVHorizontalStoreProgressController`).
ui::Color progressOverlayColor();
// The band line of `OVEQLineView`: RGB (54, 147, 253) at 0 to RGB (22, 110, 255) at 1.
ui::Gradient eqLineGradient();
// The thin-line band line: both stops RGB (42, 73, 115) at 0.35, an even fill wherever it is drawn.
ui::Gradient eqLineFillGradient();
