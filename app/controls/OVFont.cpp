/*
 * Turns a face name or a role into a font object. Named faces end in fontNamed, which alone deals
 * with a failed load; the extra-light ones first go through extraLightFace, which looks at the
 * main screen. Role functions add a fixed size and mostly call a weight function, so changing the
 * face in one weight function changes each role built on it. Other roles ask for the system font
 * directly and never reach the fallback. The only state kept between calls is the set of face
 * names already reported, guarded by a mutex. Two further functions build paragraph styles and
 * share nothing with the lookup.
 */
#include "app/controls/OVFont.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"

#include <mutex>
#include <set>

// The lookup is tried afresh on each call, so a face that failed once is used as soon as it loads.
// Only a miss touches the shared state below; a face that is found takes no lock.
ui::Font OVFont::fontNamed(const std::string& name, double size) {
    if (auto font = ui::Font::withName(name, size)) {
        return *font;
    }
    // Function-local statics are built once, on the first miss, even when several threads arrive
    // together. They last until the program ends, so a name stays marked as reported for the whole
    // run.
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        // Threads may miss at the same moment, and std::set does not allow unsynchronised
        // insertions, so the test and the insertion happen under one lock.
        std::lock_guard<std::mutex> guard(lock);
        // The second member is true only when the name was new, so one call both tests and records
        // it. The key leaves out the size: misses of one face at 15 and at 9 points give one log
        // line.
        if (reported.insert(name).second) {
            fnd::Log::error("controls", "font face " + name + " cannot be loaded; the system font stands in for it");
        }
    }
    return ui::Font::systemFont(size);
}

// A font already made keeps its face when the main screen changes; a caller that wants to follow
// the screen has to ask again.
std::string OVFont::extraLightFace(bool italic) {
    auto screen = ui::Screen::mainScreen();
    // The pointer is tested first, so without a screen the scale is not read. The comparison is
    // strict: 1.0 takes the Light faces, while 1.5 and 2.0 take the ExtraLight ones.
    bool dense = screen && screen->backingScaleFactor() > 1.0;
    if (italic) {
        return dense ? "Kanit-ExtraLightItalic" : "Kanit-LightItalic";
    }
    return dense ? "Kanit-ExtraLight" : "Kanit-Light";
}

ui::Font OVFont::defaultThinFontWithSize(double size) {
    return fontNamed("Kanit-Thin", size);
}

ui::Font OVFont::defaultExtraLightFontWithSize(double size) {
    return fontNamed(extraLightFace(false), size);
}

ui::Font OVFont::defaultExtraLightItalicFontWithSize(double size) {
    return fontNamed(extraLightFace(true), size);
}

// Does not depend on the screen. At a scale of 1.0 it gives the same face as
// defaultExtraLightFontWithSize, so the two weights look alike there.
ui::Font OVFont::defaultLightFontWithSize(double size) {
    return fontNamed("Kanit-Light", size);
}

ui::Font OVFont::defaultLightItalicFontWithSize(double size) {
    return fontNamed("Kanit-LightItalic", size);
}

ui::Font OVFont::defaultRegularFontWithSize(double size) {
    return fontNamed("Kanit-Regular", size);
}

ui::Font OVFont::defaultItalicFontWithSize(double size) {
    return fontNamed("Kanit-Italic", size);
}

ui::Font OVFont::defaultMediumFontWithSize(double size) {
    return fontNamed("Kanit-Medium", size);
}

ui::Font OVFont::defaultSemiBoldFontWithSize(double size) {
    return fontNamed("Kanit-SemiBold", size);
}

ui::Font OVFont::defaultBoldFontWithSize(double size) {
    return fontNamed("Kanit-Bold", size);
}

ui::Font OVFont::SFUITextLightFontWithSize(double size) {
    return fontNamed("SFUIText-Light", size);
}

ui::Font OVFont::SFUITextRegularFontWithSize(double size) {
    return fontNamed("SFUIText-Regular", size);
}

ui::Font OVFont::SFUITextMediumFontWithSize(double size) {
    return fontNamed("SFUIText-Medium", size);
}

ui::Font OVFont::SFUITextMediumItalicWithSize(double size) {
    return fontNamed("SFUIText-MediumItalic", size);
}

// This face name has a small b, unlike "Kanit-SemiBold" and "TitilliumWeb-SemiBold". Keep the
// spelling of each: a name that does not load shows only as the system font and one log line.
ui::Font OVFont::SFUITextSemiBoldFontWithSize(double size) {
    return fontNamed("SFUIText-Semibold", size);
}

ui::Font OVFont::SFUITextBoldFontWithSize(double size) {
    return fontNamed("SFUIText-Bold", size);
}

ui::Font OVFont::defaultTitiliumLightFontWithSize(double size) {
    return fontNamed("TitilliumWeb-Light", size);
}

ui::Font OVFont::defaultTitiliumLightItalicFontWithSize(double size) {
    return fontNamed("TitilliumWeb-LightItalic", size);
}

ui::Font OVFont::defaultTitiliumRegularFontWithSize(double size) {
    return fontNamed("TitilliumWeb-Regular", size);
}

ui::Font OVFont::defaultTitiliumSemiboldFontWithSize(double size) {
    return fontNamed("TitilliumWeb-SemiBold", size);
}

ui::Font OVFont::defaultTitiliumSemiboldItalicFontWithSize(double size) {
    return fontNamed("TitilliumWeb-SemiBoldItalic", size);
}

ui::Font OVFont::settingsLightFontWithSize(double size) {
    return defaultLightFontWithSize(size);
}

ui::Font OVFont::settingsExtraLightFontWithSize(double size) {
    return defaultExtraLightFontWithSize(size);
}

// Asks for the extra-light face, whatever the name says, and so changes with the main screen too.
ui::Font OVFont::presetOutlineViewRegularFontWithSize(double size) {
    return defaultExtraLightFontWithSize(size);
}

ui::Font OVFont::effectsFontOfSize(double size) {
    return ui::Font::systemFont(size);
}

ui::Font OVFont::updatingLabelText() {
    return defaultExtraLightFontWithSize(22);
}

ui::Font OVFont::appstoreDragnDropHeaderFont() {
    return defaultThinFontWithSize(24);
}

ui::Font OVFont::appstoreDragnDropDescriptionFont() {
    return defaultThinFontWithSize(15);
}

// Names its face itself, so a change to SFUITextRegularFontWithSize, which gives the same font at
// 16, does not reach this role.
ui::Font OVFont::tutorialFont() {
    return fontNamed("SFUIText-Regular", 16);
}

ui::Font OVFont::systemPresetTitleFont() {
    return ui::Font::systemFont(20);
}

ui::Font OVFont::systemPresetDescriptionFont() {
    return ui::Font::systemFont(18);
}

ui::Font OVFont::systemPresetEqEditMessageFieldFont() {
    return ui::Font::systemFont(14);
}

// The other systemPreset roles use the system font; this one takes a Kanit face and can therefore
// fall back.
ui::Font OVFont::systemPresetButtonFont() {
    return defaultRegularFontWithSize(17);
}

ui::Font OVFont::controlBoostFont() {
    return defaultExtraLightFontWithSize(11);
}

ui::Font OVFont::pitchTextFont() {
    return ui::Font::systemFont(11);
}

ui::Font OVFont::equalizerTitle() {
    return ui::Font::systemFont(15);
}

ui::Font OVFont::equalizerDBTitle() {
    return ui::Font::boldSystemFont(10);
}

ui::Font OVFont::frequencyBandTitle() {
    return ui::Font::systemFont(12);
}

ui::Font OVFont::presetEditButton() {
    return ui::Font::systemFont(16);
}

ui::Font OVFont::importPresetButton() {
    return defaultRegularFontWithSize(14);
}

ui::Font OVFont::eqPresetButton() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::eqPresetFieldTitle() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::equalizerAdvancedTitle() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::fullBassSliderFont() {
    return defaultExtraLightFontWithSize(13);
}

ui::Font OVFont::miniPlayerSongTitle() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::miniPlayerAlbumTitle() {
    return defaultExtraLightFontWithSize(12);
}

ui::Font OVFont::miniPlayerTimerTitle() {
    return defaultRegularFontWithSize(12);
}

ui::Font OVFont::miniPlayerDragLabel() {
    return defaultLightFontWithSize(14);
}

ui::Font OVFont::orvoTitleBarLabel() {
    return defaultLightFontWithSize(14);
}

ui::Font OVFont::alertTitleFont() {
    return defaultExtraLightFontWithSize(16);
}

ui::Font OVFont::alertDescriptionFont() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::alertButtonFont() {
    return defaultLightFontWithSize(14);
}

// Same size as alertButtonFont, so the two differ in weight alone, Light against SemiBold.
ui::Font OVFont::alertButtonBoldFont() {
    return defaultSemiBoldFontWithSize(14);
}

ui::Font OVFont::alertSupressButtonMsgFont() {
    return defaultLightFontWithSize(14);
}

ui::Font OVFont::experienceMoreAlertTitleFont() {
    return defaultExtraLightFontWithSize(26);
}

ui::Font OVFont::experienceMoreAlertDescriptionFont() {
    return defaultExtraLightFontWithSize(18);
}

ui::Font OVFont::experienceMoreAlertSupressButtonMsgFont() {
    return defaultLightFontWithSize(18);
}

ui::Font OVFont::importAlertTitleFont() {
    return defaultExtraLightFontWithSize(19);
}

ui::Font OVFont::updateNotificationText() {
    return defaultExtraLightFontWithSize(14);
}

ui::Font OVFont::updateNotificationButtonText() {
    return defaultExtraLightFontWithSize(13);
}

ui::Font OVFont::feedbackTextFont() {
    return defaultRegularFontWithSize(11);
}

ui::Font OVFont::betaEmailFieldPlaceholderFont() {
    return defaultExtraLightFontWithSize(15);
}

ui::Font OVFont::betaEmailFieldTextFont() {
    return defaultExtraLightFontWithSize(15);
}

ui::ParagraphStyle OVFont::defaultParaStyleWithFont(const std::optional<ui::Font>& font, ui::TextAlignment alignment) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    style.setLineSpacing(0.0);
    style.setParagraphSpacing(6.0);
    if (font) {
        // Set only when there is a font to measure; otherwise the style keeps its initial limit. A
        // font with a line height of 20 gets a limit of 18, which packs the lines a little closer.
        style.setMaximumLineHeight(font->defaultLineHeight() - 2.0);
    }
    return style;
}

ui::ParagraphStyle OVFont::defaultParaStyleWithMaxLineHeight(std::optional<double> maxLineHeight,
                                                             ui::TextAlignment alignment) {
    ui::ParagraphStyle style;
    style.setAlignment(alignment);
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    style.setLineSpacing(0.0);
    style.setParagraphSpacing(0.0);
    if (maxLineHeight) {
        // The double cast narrows on purpose and may change the number slightly: 18.5 is exact in
        // a float and stays 18.5, while 18.1 becomes about 18.1000004. Compare results with the
        // narrowed value.
        style.setMaximumLineHeight(static_cast<double>(static_cast<float>(*maxLineHeight)));
    }
    return style;
}
