/*
 * Builds the palette of the dark look from whole-number components and hands out each colour or
 * gradient by const reference. An accessor holds a function-local static that its first call fills
 * and later calls return, so a shade is not built until it is asked for and no accessor needs
 * another to have run before it. Shades pass through one scaling helper, apart from the clear
 * ones, which come straight from the platform. The normal meter gradients share a builder, while
 * the alternate pair spell out their own stops. Equal shades are repeated as literals, so editing
 * one name leaves its twins unchanged.
 */
#include "app/controls/OVThemeColor.h"

namespace {

// Maps a component n to n/256 rather than n/255: 128 gives 0.5 and 255 gives 0.99609375, so an
// input up to 255 stays just below 1.0. The divisor must stay floating point, because integer
// division would turn 0 to 255 into 0. Alpha is passed on unscaled, so callers give it as a
// fraction from 0 to 1, and nothing is clamped here.
ui::Color of256(int red, int green, int blue, double alpha) {
    return ui::Color::rgb(red / 256.0, green / 256.0, blue / 256.0, alpha);
}

// The normal level-meter ramp; each meter gets an object of its own made from it.
ui::Gradient levelMeterGradient() {
    // The dereference relies on the factory yielding a gradient for this list, so an edit must
    // keep stops it accepts: here one location per colour, rising from 0.0 through 0.51 to 1.0.
    // With linear blending, location 0.255 is halfway through the first part and gives about (14,
    // 171.5, 217.5).
    return *ui::Gradient::withColorsAndLocations(
        {{of256(0, 187, 180, 0.6), 0.0}, {of256(28, 156, 255, 0.6), 0.51}, {of256(255, 112, 240, 0.6), 1.0}});
}

} // namespace

// The reference stays valid until the static is destroyed at program exit, so callers may keep it
// until then. At alpha 0.7 the white lets 30% of what lies beneath show through, so the visible
// shade follows the background.
const ui::Color& OVThemeColor::volumeBoostLine() {
    static const ui::Color color = of256(255, 255, 255, 0.7);
    return color;
}

const ui::Color& OVThemeColor::effectsSeparator() {
    static const ui::Color color = of256(255, 255, 255, 0.65);
    return color;
}

const ui::Color& OVThemeColor::levelMeterBackground() {
    static const ui::Color color = of256(19, 21, 22, 1);
    return color;
}

// The components (195, 202, 212) recur in presetListText, onboardingText, settingsText,
// installerText and effectsHintText. A change meant for this whole text shade has to be made in
// each of them.
const ui::Color& OVThemeColor::systemPresetNoticeText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

const ui::Color& OVThemeColor::presetListText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

// Shares (25, 27, 31) with volumeBoostBackground, hotkeyFeedbackBackground and
// equalizerBackground. Areas filled with these colours meet without a visible seam as long as the
// four literals agree.
const ui::Color& OVThemeColor::installerBackground() {
    static const ui::Color color = of256(25, 27, 31, 1);
    return color;
}

const ui::Color& OVThemeColor::volumeBoostBackground() {
    static const ui::Color color = of256(25, 27, 31, 1);
    return color;
}

const ui::Color& OVThemeColor::hotkeyFeedbackBackground() {
    static const ui::Color color = of256(25, 27, 31, 1);
    return color;
}

const ui::Color& OVThemeColor::hotkeyFeedbackText() {
    static const ui::Color color = of256(153, 164, 182, 1);
    return color;
}

// Equal to effectsSliderFill, but the matching tracks differ: effectValueSliderTrack is an opaque
// grey, while effectsSliderTrack is a translucent white that depends on what is behind it.
const ui::Color& OVThemeColor::effectValueSliderFill() {
    static const ui::Color color = of256(57, 99, 174, 1);
    return color;
}

const ui::Color& OVThemeColor::effectValueSliderTrack() {
    static const ui::Color color = of256(82, 82, 82, 1);
    return color;
}

const ui::Color& OVThemeColor::effectsSliderKnob() {
    static const ui::Color color = of256(147, 159, 203, 1);
    return color;
}

const ui::Color& OVThemeColor::effectsBackground() {
    static const ui::Color color = of256(36, 37, 38, 1);
    return color;
}

const ui::Color& OVThemeColor::effectsSliderFill() {
    static const ui::Color color = of256(57, 99, 174, 1);
    return color;
}

// Normal blending over effectsBackground (36, 37, 38) gives about (53.5, 54.4, 55.4): red, for
// instance, is 0.08 * 255 + 0.92 * 36. A change to that background therefore shifts this track
// too.
const ui::Color& OVThemeColor::effectsSliderTrack() {
    static const ui::Color color = of256(255, 255, 255, 0.08);
    return color;
}

const ui::Color& OVThemeColor::aboutText() {
    static const ui::Color color = of256(197, 198, 199, 1);
    return color;
}

const ui::Color& OVThemeColor::effectButtonActiveBackground() {
    static const ui::Color color = of256(49, 83, 138, 1);
    return color;
}

// Clear rather than a copy of the panel colour, so an inactive button shows whatever is behind it
// and needs no edit when the panel's background changes.
const ui::Color& OVThemeColor::effectButtonInactiveBackground() {
    static const ui::Color color = ui::Color::clear();
    return color;
}

const ui::Color& OVThemeColor::controlBoostText() {
    static const ui::Color color = of256(109, 113, 115, 1);
    return color;
}

const ui::Color& OVThemeColor::effectTitleOn() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

// The components (195, 201, 219) recur in statusRowText, equalizerTitleOff,
// equalizerButtonDisabled, presetButtonText and presetFieldText. They are bluer than the (195,
// 202, 212) text shade, so the two groups are not interchangeable.
const ui::Color& OVThemeColor::effectTitleOff() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::effectsCollectionBackground() {
    static const ui::Color color = of256(0, 0, 0, 1);
    return color;
}

const ui::Color& OVThemeColor::effectValueText() {
    static const ui::Color color = of256(173, 171, 155, 1);
    return color;
}

const ui::Color& OVThemeColor::statusRowText() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::statusButtonTitle() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::statusButtonTitleAlt() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::appVolumeText() {
    static const ui::Color color = of256(101, 109, 120, 1);
    return color;
}

const ui::Color& OVThemeColor::popOverExpandedBackground() {
    static const ui::Color color = of256(36, 38, 41, 1);
    return color;
}

// statusListLine has the same opaque components, so a line drawn in it directly on this background
// cannot be seen; it shows only against a different shade such as cellNormal.
const ui::Color& OVThemeColor::darkBackground() {
    static const ui::Color color = of256(26, 26, 27, 1);
    return color;
}

const ui::Color& OVThemeColor::clearBackground() {
    static const ui::Color color = ui::Color::clear();
    return color;
}

const ui::Color& OVThemeColor::statusSectionBackground() {
    static const ui::Color color = of256(55, 64, 70, 1);
    return color;
}

// One step of blue away from customViewBackground, systemPresetNoticeBackground and
// equalizerBandBackground, which use 57 where this uses 56. Merging them would alter this shade
// slightly.
const ui::Color& OVThemeColor::statusSectionAltBackground() {
    static const ui::Color color = of256(46, 49, 56, 1);
    return color;
}

const ui::Color& OVThemeColor::popOverSectionBackground() {
    static const ui::Color color = of256(46, 51, 59, 1);
    return color;
}

const ui::Color& OVThemeColor::sliderLeftPath() {
    static const ui::Color color = of256(41, 79, 142, 1);
    return color;
}

// surroundSliderTrack repeats these components; the two have to be edited together for the slider
// tracks to go on matching.
const ui::Color& OVThemeColor::sliderRightPath() {
    static const ui::Color color = of256(37, 40, 42, 1);
    return color;
}

const ui::Color& OVThemeColor::customViewBackground() {
    static const ui::Color color = of256(46, 49, 57, 1);
    return color;
}

// accentRedBorder repeats this value. accentRedHover is the brighter partner, with red raised from
// 145 to 185 and blue from 49 to 60, so a new accent needs its hover shade chosen again as well.
const ui::Color& OVThemeColor::accentRed() {
    static const ui::Color color = of256(145, 10, 49, 1);
    return color;
}

const ui::Color& OVThemeColor::statusSeparator() {
    static const ui::Color color = of256(255, 255, 255, 0.4);
    return color;
}

const ui::Color& OVThemeColor::appVolumeActive() {
    static const ui::Color color = of256(0, 255, 42, 1);
    return color;
}

const ui::Color& OVThemeColor::appVolumeActiveText() {
    static const ui::Color color = of256(134, 255, 154, 1);
    return color;
}

const ui::Color& OVThemeColor::systemPresetNoticeBackground() {
    static const ui::Color color = of256(46, 49, 57, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerBandBackground() {
    static const ui::Color color = of256(46, 49, 57, 1);
    return color;
}

const ui::Color& OVThemeColor::accentRedHover() {
    static const ui::Color color = of256(185, 14, 60, 1);
    return color;
}

// touchBarSelected and touchBarSelectedAlt hold the same blue. browserSelection is close but
// separate, at (40, 89, 169).
const ui::Color& OVThemeColor::cellActive() {
    static const ui::Color color = of256(33, 84, 166, 1);
    return color;
}

const ui::Color& OVThemeColor::cellHighlight() {
    static const ui::Color color = of256(43, 58, 82, 1);
    return color;
}

const ui::Color& OVThemeColor::cellNormal() {
    static const ui::Color color = of256(42, 45, 51, 1);
    return color;
}

// Differs from the (195, 202, 212) text shade by one step in green and blue; presetPanelText is
// its exact twin.
const ui::Color& OVThemeColor::listRowText() {
    static const ui::Color color = of256(195, 201, 211, 1);
    return color;
}

const ui::Color& OVThemeColor::listRowTextSelected() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

// The same white as listRowTextSelected, dimmed by alpha alone. The text therefore takes on 65% of
// the row colour behind it and looks different on an active row than on a normal one.
const ui::Color& OVThemeColor::listRowTextDisabled() {
    static const ui::Color color = of256(255, 255, 255, 0.35);
    return color;
}

const ui::Color& OVThemeColor::statusListLine() {
    static const ui::Color color = of256(26, 26, 27, 1);
    return color;
}

// Over cellNormal (42, 45, 51) this blends to about (63, 66, 71), a line slightly lighter than the
// row. On a light background it would hardly show.
const ui::Color& OVThemeColor::listSeparator() {
    static const ui::Color color = of256(255, 255, 255, 0.1);
    return color;
}

const ui::Color& OVThemeColor::importButtonBackground() {
    static const ui::Color color = of256(30, 118, 161, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerTitleOn() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerTitleOff() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerButtonDisabled() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::onboardingText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

const ui::Color& OVThemeColor::outputDeviceTitle() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::surroundSliderTrack() {
    static const ui::Color color = of256(37, 40, 42, 1);
    return color;
}

// Half-transparent white over equalizerBandBackground (46, 49, 57) comes out near (150.5, 152,
// 156).
const ui::Color& OVThemeColor::frequencyLabel() {
    static const ui::Color color = of256(255, 255, 255, 0.5);
    return color;
}

const ui::Color& OVThemeColor::borderedViewBackground() {
    static const ui::Color color = of256(17, 17, 18, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerBackground() {
    static const ui::Color color = of256(25, 27, 31, 1);
    return color;
}

const ui::Color& OVThemeColor::presetButtonText() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::presetFieldText() {
    static const ui::Color color = of256(195, 201, 219, 1);
    return color;
}

const ui::Color& OVThemeColor::customPresetButtonBackground() {
    static const ui::Color color = of256(51, 54, 63, 1);
    return color;
}

const ui::Color& OVThemeColor::presetPanelText() {
    static const ui::Color color = of256(195, 201, 211, 1);
    return color;
}

// Title, subtitle and time use one white at alpha 1, 0.7 and 0.5, so their ranking comes from
// opacity alone and holds on any dark background.
const ui::Color& OVThemeColor::miniPlayerTitle() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::miniPlayerSubtitle() {
    static const ui::Color color = of256(255, 255, 255, 0.7);
    return color;
}

const ui::Color& OVThemeColor::miniPlayerTime() {
    static const ui::Color color = of256(255, 255, 255, 0.5);
    return color;
}

const ui::Color& OVThemeColor::miniPlayerDragHint() {
    static const ui::Color color = of256(143, 143, 143, 1);
    return color;
}

const ui::Color& OVThemeColor::settingsText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

const ui::Color& OVThemeColor::settingsSecondaryText() {
    static const ui::Color color = of256(126, 139, 158, 1);
    return color;
}

const ui::Color& OVThemeColor::aboutVersionText() {
    static const ui::Color color = of256(130, 144, 164, 1);
    return color;
}

const ui::Color& OVThemeColor::aboutUpdateButton() {
    static const ui::Color color = of256(0, 73, 231, 1);
    return color;
}

// browserColumnBackground repeats this shade, while browserBackground is a little darker at (30,
// 32, 35).
const ui::Color& OVThemeColor::panelBackground() {
    static const ui::Color color = of256(35, 37, 41, 1);
    return color;
}

const ui::Color& OVThemeColor::searchHintText() {
    static const ui::Color color = of256(137, 149, 168, 1);
    return color;
}

const ui::Color& OVThemeColor::primaryButton() {
    static const ui::Color color = of256(12, 92, 225, 1);
    return color;
}

const ui::Color& OVThemeColor::settingsButtonStroke() {
    static const ui::Color color = of256(125, 134, 150, 1);
    return color;
}

const ui::Color& OVThemeColor::searchButtonStroke() {
    static const ui::Color color = of256(102, 110, 126, 1);
    return color;
}

const ui::Color& OVThemeColor::destructiveButton() {
    static const ui::Color color = of256(166, 13, 57, 1);
    return color;
}

const ui::Color& OVThemeColor::settingsLine() {
    static const ui::Color color = of256(76, 84, 94, 1);
    return color;
}

const ui::Color& OVThemeColor::seekSliderKnob() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::seekSliderFill() {
    static const ui::Color color = of256(209, 209, 209, 1);
    return color;
}

const ui::Color& OVThemeColor::seekSliderTrack() {
    static const ui::Color color = of256(115, 115, 115, 1);
    return color;
}

// Equal to seekSliderKnob, so the knob looks the same in both states; only the fill and track
// colours tell them apart.
const ui::Color& OVThemeColor::seekSliderKnobInactive() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::seekSliderFillInactive() {
    static const ui::Color color = of256(64, 64, 64, 1);
    return color;
}

// Unlike the opaque seekSliderTrack, this follows its background. Over searchBackground (26, 27,
// 30) it gives about (49, 50, 52.5), still darker than the inactive fill of 64.
const ui::Color& OVThemeColor::seekSliderTrackInactive() {
    static const ui::Color color = of256(255, 255, 255, 0.1);
    return color;
}

const ui::Color& OVThemeColor::borderDotLine() {
    static const ui::Color color = of256(23, 23, 23, 1);
    return color;
}

const ui::Color& OVThemeColor::restartBackground() {
    static const ui::Color color = of256(57, 61, 66, 1);
    return color;
}

const ui::Color& OVThemeColor::headphoneAccentText() {
    static const ui::Color color = of256(64, 137, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::headphoneText() {
    static const ui::Color color = of256(255, 255, 255, 0.5);
    return color;
}

const ui::Color& OVThemeColor::headphoneTextSelected() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::primaryButtonText() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::installProgressLine() {
    static const ui::Color color = of256(110, 219, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::iconButtonOn() {
    static const ui::Color color = of256(1, 121, 151, 1);
    return color;
}

const ui::Color& OVThemeColor::iconButtonOff() {
    static const ui::Color color = of256(88, 88, 88, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarButtonBezel() {
    static const ui::Color color = of256(70, 72, 76, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarText() {
    static const ui::Color color = of256(88, 88, 88, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarSelected() {
    static const ui::Color color = of256(33, 84, 166, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarTitle() {
    static const ui::Color color = of256(215, 215, 215, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarBezelAlt() {
    static const ui::Color color = of256(145, 145, 145, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarTitleAlt() {
    static const ui::Color color = of256(215, 215, 215, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarSelectedAlt() {
    static const ui::Color color = of256(33, 84, 166, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarTitleOn() {
    static const ui::Color color = of256(215, 215, 215, 1);
    return color;
}

// The unselected title is the brighter one here, 255 against 215 for touchBarTitle and
// touchBarTitleOn, the reverse of effectTitleOn and effectTitleOff.
const ui::Color& OVThemeColor::touchBarTitleOff() {
    static const ui::Color color = of256(255, 255, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarEqualizerBezel() {
    static const ui::Color color = of256(62, 62, 62, 1);
    return color;
}

const ui::Color& OVThemeColor::touchBarEqualizerTitle() {
    static const ui::Color color = of256(104, 104, 104, 1);
    return color;
}

const ui::Color& OVThemeColor::installerText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

const ui::Color& OVThemeColor::accentRedBorder() {
    static const ui::Color color = of256(145, 10, 49, 1);
    return color;
}

const ui::Color& OVThemeColor::effectsHintText() {
    static const ui::Color color = of256(195, 202, 212, 1);
    return color;
}

// Over effectsBackground (36, 37, 38) the 0.4 alpha gives about (41.6, 55.4, 77.6), a muted blue
// that keeps the light effectsHintText readable.
const ui::Color& OVThemeColor::effectsHintBackground() {
    static const ui::Color color = of256(50, 83, 137, 0.4);
    return color;
}

const ui::Color& OVThemeColor::blackBackground() {
    static const ui::Color color = of256(0, 0, 0, 1);
    return color;
}

// Black text needs a light surface such as lightBackground; on blackBackground, which has the same
// components, it would vanish.
const ui::Color& OVThemeColor::tutorialText() {
    static const ui::Color color = of256(0, 0, 0, 1);
    return color;
}

const ui::Color& OVThemeColor::lightBackground() {
    static const ui::Color color = of256(237, 237, 237, 1);
    return color;
}

const ui::Color& OVThemeColor::welcomeText() {
    static const ui::Color color = of256(234, 234, 235, 1);
    return color;
}

const ui::Color& OVThemeColor::remoteAccent() {
    static const ui::Color color = of256(0, 168, 255, 1);
    return color;
}

const ui::Color& OVThemeColor::remoteText() {
    static const ui::Color color = of256(202, 211, 225, 1);
    return color;
}

const ui::Color& OVThemeColor::browserCellBackground() {
    static const ui::Color color = of256(41, 43, 48, 1);
    return color;
}

const ui::Color& OVThemeColor::browserSelection() {
    static const ui::Color color = of256(40, 89, 169, 1);
    return color;
}

const ui::Color& OVThemeColor::browserCellHighlight() {
    static const ui::Color color = of256(0, 0, 0, 0.2);
    return color;
}

const ui::Color& OVThemeColor::browserCellInactive() {
    static const ui::Color color = of256(71, 72, 76, 1);
    return color;
}

const ui::Color& OVThemeColor::browserBackground() {
    static const ui::Color color = of256(30, 32, 35, 1);
    return color;
}

const ui::Color& OVThemeColor::browserColumnBackground() {
    static const ui::Color color = of256(35, 37, 41, 1);
    return color;
}

const ui::Color& OVThemeColor::searchBackground() {
    static const ui::Color color = of256(26, 27, 30, 1);
    return color;
}

const ui::Color& OVThemeColor::noticeOverlay() {
    static const ui::Color color = of256(0, 0, 1, 0.79);
    return color;
}

const ui::Color& OVThemeColor::equalizerBandActive() {
    static const ui::Color color = of256(50, 85, 136, 1);
    return color;
}

const ui::Color& OVThemeColor::equalizerBandClear() {
    static const ui::Color color = ui::Color::clear();
    return color;
}

// This static is filled from its own call to the builder, so it has a different address from the
// right meter's gradient although the stops are equal.
const ui::Gradient& OVThemeColor::levelMeterLeftGradient() {
    static const ui::Gradient gradient = levelMeterGradient();
    return gradient;
}

const ui::Gradient& OVThemeColor::levelMeterRightGradient() {
    static const ui::Gradient gradient = levelMeterGradient();
    return gradient;
}

const ui::Gradient& OVThemeColor::levelMeterLeftAlternateGradient() {
    // The middle stop sits at 0.75, so the first blend covers three quarters of the range. Halfway
    // through it, at 0.375, linear blending gives (49, 118, 182).
    static const ui::Gradient gradient = *ui::Gradient::withColorsAndLocations(
        {{of256(86, 127, 158, 0.6), 0.0}, {of256(12, 109, 206, 0.6), 0.75}, {of256(24, 111, 235, 0.6), 1.0}});
    return gradient;
}

const ui::Gradient& OVThemeColor::levelMeterRightAlternateGradient() {
    // Only the colours are reversed, not the locations, so this is no mirror image of the left
    // gradient: a mirror would need its middle stop at 0.25. At 0.375 linear blending gives (18,
    // 110, 220.5), against (49, 118, 182) on the left.
    static const ui::Gradient gradient = *ui::Gradient::withColorsAndLocations(
        {{of256(24, 111, 235, 0.6), 0.0}, {of256(12, 109, 206, 0.6), 0.75}, {of256(86, 127, 158, 0.6), 1.0}});
    return gradient;
}
