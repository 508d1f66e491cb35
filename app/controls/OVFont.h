#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/ParagraphStyle.h"

#include <optional>
#include <string>

// The product's fonts: faces asked for by PostScript name (resources/fonts/FontMap.tsv maps them onto installed
// families), by weight with a size of the caller's, or by role, where one place fixes face and size. Nothing is
// cached: every call makes a new font. A face that cannot be loaded gives the system font of the same size, so a
// caller always gets a usable font; the miss is logged once per face.
class OVFont {
public:
    OVFont() = delete;

    // Faces by weight. The extra-light ones follow the main screen, read on every call: "Kanit-ExtraLight" is too
    // thin for a screen of one pixel per point, so such screens (and no screen at all) get "Kanit-Light".
    static ui::Font defaultThinFontWithSize(double size);
    static ui::Font defaultExtraLightFontWithSize(double size);
    static ui::Font defaultExtraLightItalicFontWithSize(double size);
    static ui::Font defaultLightFontWithSize(double size);
    static ui::Font defaultLightItalicFontWithSize(double size);
    static ui::Font defaultRegularFontWithSize(double size);
    static ui::Font defaultItalicFontWithSize(double size);
    static ui::Font defaultMediumFontWithSize(double size);
    static ui::Font defaultSemiBoldFontWithSize(double size);
    static ui::Font defaultBoldFontWithSize(double size);
    static ui::Font SFUITextLightFontWithSize(double size);
    static ui::Font SFUITextRegularFontWithSize(double size);
    static ui::Font SFUITextMediumFontWithSize(double size);
    static ui::Font SFUITextMediumItalicWithSize(double size);
    static ui::Font SFUITextSemiBoldFontWithSize(double size);
    static ui::Font SFUITextBoldFontWithSize(double size);
    static ui::Font defaultTitiliumLightFontWithSize(double size);
    static ui::Font defaultTitiliumLightItalicFontWithSize(double size);
    static ui::Font defaultTitiliumRegularFontWithSize(double size);
    static ui::Font defaultTitiliumSemiboldFontWithSize(double size);
    static ui::Font defaultTitiliumSemiboldItalicFontWithSize(double size);
    static ui::Font settingsLightFontWithSize(double size);
    static ui::Font settingsExtraLightFontWithSize(double size);
    static ui::Font presetOutlineViewRegularFontWithSize(double size);
    static ui::Font effectsFontOfSize(double size);
    // Roles.
    static ui::Font updatingLabelText();
    static ui::Font appstoreDragnDropHeaderFont();
    static ui::Font appstoreDragnDropDescriptionFont();
    static ui::Font tutorialFont();
    static ui::Font systemPresetTitleFont();
    static ui::Font systemPresetDescriptionFont();
    static ui::Font systemPresetEqEditMessageFieldFont();
    static ui::Font systemPresetButtonFont();
    static ui::Font controlBoostFont();
    static ui::Font pitchTextFont();
    static ui::Font equalizerTitle();
    static ui::Font equalizerDBTitle();
    static ui::Font frequencyBandTitle();
    static ui::Font presetEditButton();
    static ui::Font importPresetButton();
    static ui::Font eqPresetButton();
    static ui::Font eqPresetFieldTitle();
    static ui::Font equalizerAdvancedTitle();
    static ui::Font fullBassSliderFont();
    static ui::Font miniPlayerSongTitle();
    static ui::Font miniPlayerAlbumTitle();
    static ui::Font miniPlayerTimerTitle();
    static ui::Font miniPlayerDragLabel();
    static ui::Font orvoTitleBarLabel();
    static ui::Font alertTitleFont();
    static ui::Font alertDescriptionFont();
    static ui::Font alertButtonFont();
    static ui::Font alertButtonBoldFont();
    static ui::Font alertSupressButtonMsgFont();
    static ui::Font experienceMoreAlertTitleFont();
    static ui::Font experienceMoreAlertDescriptionFont();
    static ui::Font experienceMoreAlertSupressButtonMsgFont();
    static ui::Font importAlertTitleFont();
    static ui::Font updateNotificationText();
    static ui::Font updateNotificationButtonText();
    static ui::Font feedbackTextFont();
    static ui::Font betaEmailFieldPlaceholderFont();
    static ui::Font betaEmailFieldTextFont();

    // A new paragraph style: word wrapping, no line spacing, 6 points after each paragraph and, with a font, lines
    // at most 2 points shorter than the font's own line height.
    static ui::ParagraphStyle defaultParaStyleWithFont(const std::optional<ui::Font>& font,
                                                       ui::TextAlignment alignment);
    // The same without paragraph spacing; the maximum line height, when given, passes through single precision as
    // the boxed number it stands for did.
    static ui::ParagraphStyle defaultParaStyleWithMaxLineHeight(std::optional<double> maxLineHeight,
                                                                ui::TextAlignment alignment);

    // The face the extra-light sizes use now.
    static std::string extraLightFace(bool italic);
    // The face by PostScript name at a size, or the system font of that size when the face cannot be loaded.
    static ui::Font fontNamed(const std::string& name, double size);
};
