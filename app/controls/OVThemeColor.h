#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Gradient.h"

// The named colours of the product's dark look and the level meters' gradients. Each is made on first use under
// the once-only initialisation of a function's static (safe when two threads ask at once), never changes and is
// the same object on every later call; two names with equal components are two objects. Components are n/256.
class OVThemeColor {
public:
    OVThemeColor() = delete;

    // Volume-boost section: its vertical separator line.
    static const ui::Color& volumeBoostLine();
    // Effects panel: vertical separator.
    static const ui::Color& effectsSeparator();
    // Effects panel: background of the level-meter indicator view.
    static const ui::Color& levelMeterBackground();
    // Equalizer panel: text of the system-preset notice.
    static const ui::Color& systemPresetNoticeText();
    // Preset list of the equalizer: item text.
    static const ui::Color& presetListText();
    // Installation, component-upgrade, restart and unsupported-microphone-mode windows: background.
    static const ui::Color& installerBackground();
    // Volume-boost section: background.
    static const ui::Color& volumeBoostBackground();
    // On-screen hotkey feedback: background.
    static const ui::Color& hotkeyFeedbackBackground();
    // On-screen hotkey feedback: text.
    static const ui::Color& hotkeyFeedbackText();
    // Effects panel value sliders (3D intensity, band adjustment): filled part.
    static const ui::Color& effectValueSliderFill();
    // Effects panel value sliders: unfilled part.
    static const ui::Color& effectValueSliderTrack();
    // Effects panel sliders: knob.
    static const ui::Color& effectsSliderKnob();
    // Effects panel and its collection view: background.
    static const ui::Color& effectsBackground();
    // Effects panel sliders: filled part.
    static const ui::Color& effectsSliderFill();
    // Effects panel sliders: unfilled part.
    static const ui::Color& effectsSliderTrack();
    // About page: text.
    static const ui::Color& aboutText();
    // Effect buttons (layer buttons) of the effects panel: background when active.
    static const ui::Color& effectButtonActiveBackground();
    // Effect buttons: background when inactive (clear).
    static const ui::Color& effectButtonInactiveBackground();
    // Volume-boost section: controlled-boost texts.
    static const ui::Color& controlBoostText();
    // Effect tiles, status-menu effect rows: title of an effect that is on.
    static const ui::Color& effectTitleOn();
    // Effect tiles, status-menu effect rows: title of an effect that is off.
    static const ui::Color& effectTitleOff();
    // Effects panel: collection view background.
    static const ui::Color& effectsCollectionBackground();
    // Effects panel: value text of the vertical sliders.
    static const ui::Color& effectValueText();
    // Status menu, per-application list, tap-process list: row text.
    static const ui::Color& statusRowText();
    // Status menu: title of its open-main-window and quit buttons.
    static const ui::Color& statusButtonTitle();
    // Status menu: second title colour of those buttons.
    static const ui::Color& statusButtonTitleAlt();
    // Application volume list: text.
    static const ui::Color& appVolumeText();
    // Status pop-over window while its other-apps list is expanded, pop-over views: background.
    static const ui::Color& popOverExpandedBackground();
    // Status view, status pop-over window, custom scrollers, feature-tip window, open-main-window cell:…
    static const ui::Color& darkBackground();
    // Status-menu cells, output-device cells, content-source cells, preset cells: background (clear).
    static const ui::Color& clearBackground();
    // Status menu sections (equalizer, output devices, auto-equalizer): background.
    static const ui::Color& statusSectionBackground();
    // Status-menu equalizer section, preset panel: background.
    static const ui::Color& statusSectionAltBackground();
    // Status view: background of a section when shown in the pop-over window (clear in the menu).
    static const ui::Color& popOverSectionBackground();
    // Custom slider cells: filled part of the track, left of the knob.
    static const ui::Color& sliderLeftPath();
    // Custom slider cells: unfilled part of the track, right of the knob.
    static const ui::Color& sliderRightPath();
    // Plain custom view: background.
    static const ui::Color& customViewBackground();
    // Volume-boost section, main view, hover button background: accent.
    static const ui::Color& accentRed();
    // Status menu: separator line.
    static const ui::Color& statusSeparator();
    // Application volume list: active indicator background.
    static const ui::Color& appVolumeActive();
    // Application volume list: active text.
    static const ui::Color& appVolumeActiveText();
    // Equalizer panel: system-preset notice; help pop-over: background.
    static const ui::Color& systemPresetNoticeBackground();
    // Equalizer panel: background of the band area.
    static const ui::Color& equalizerBandBackground();
    // Hover button background: colour under the pointer.
    static const ui::Color& accentRedHover();
    // Custom table cells: active state.
    static const ui::Color& cellActive();
    // Custom table cells: highlighted state.
    static const ui::Color& cellHighlight();
    // Custom table cells (normal state), group rows, other-apps and tap-process cells: background.
    static const ui::Color& cellNormal();
    // Auto-equalizer search list, export cells, preset outline: row text.
    static const ui::Color& listRowText();
    // Custom rows, search list, preset outline: selected row text.
    static const ui::Color& listRowTextSelected();
    // Output devices, export cells, preset outline: disabled row text.
    static const ui::Color& listRowTextDisabled();
    // Application volume list, output devices, preset outline: lines.
    static const ui::Color& statusListLine();
    // Application volume list, export cells: separator.
    static const ui::Color& listSeparator();
    // Import button: background.
    static const ui::Color& importButtonBackground();
    // Equalizer panel: title text, on.
    static const ui::Color& equalizerTitleOn();
    // Equalizer panel: title text, off.
    static const ui::Color& equalizerTitleOff();
    // Equalizer panel: title of a disabled band-count button (10 or 31 bands).
    static const ui::Color& equalizerButtonDisabled();
    // Welcome and install-success windows: text.
    static const ui::Color& onboardingText();
    // Status-menu output-device section: title text.
    static const ui::Color& outputDeviceTitle();
    // 3D surround panel and Touch Bar sliders: track fill.
    static const ui::Color& surroundSliderTrack();
    // Equalizer panel: frequency band labels.
    static const ui::Color& frequencyLabel();
    // Bordered view: background.
    static const ui::Color& borderedViewBackground();
    // Equalizer panel, auto-equalizer tutorial, main view: background.
    static const ui::Color& equalizerBackground();
    // Equalizer preset buttons, status-menu preset rows: text.
    static const ui::Color& presetButtonText();
    // Equalizer panel: preset field text.
    static const ui::Color& presetFieldText();
    // Custom preset button: background.
    static const ui::Color& customPresetButtonBackground();
    // Preset panel: text.
    static const ui::Color& presetPanelText();
    // Mini player: song title.
    static const ui::Color& miniPlayerTitle();
    // Mini player: artist and album line.
    static const ui::Color& miniPlayerSubtitle();
    // Mini player: elapsed time.
    static const ui::Color& miniPlayerTime();
    // Mini player: drag hint.
    static const ui::Color& miniPlayerDragHint();
    // Settings pages, title bar, hotkeys, microphone-indicator notice: text.
    static const ui::Color& settingsText();
    // Audio, share and about settings pages: secondary text.
    static const ui::Color& settingsSecondaryText();
    // About page: version text.
    static const ui::Color& aboutVersionText();
    // About page: update button fill.
    static const ui::Color& aboutUpdateButton();
    // Settings pages, status overlay, headphone pop-over, hotkeys: background.
    static const ui::Color& panelBackground();
    // Music search: hint text.
    static const ui::Color& searchHintText();
    // Primary buttons of installer, onboarding, settings and 3D surround pages: fill and stroke.
    static const ui::Color& primaryButton();
    // Settings tab buttons: stroke.
    static const ui::Color& settingsButtonStroke();
    // Music search: button and line stroke.
    static const ui::Color& searchButtonStroke();
    // Audio, share and about settings: red button fill and stroke.
    static const ui::Color& destructiveButton();
    // Hotkeys, share, about and remote settings: horizontal lines.
    static const ui::Color& settingsLine();
    // Mini player seek slider while a track plays: knob.
    static const ui::Color& seekSliderKnob();
    // Mini player seek slider while a track plays: filled part.
    static const ui::Color& seekSliderFill();
    // Mini player seek slider while a track plays: unfilled part.
    static const ui::Color& seekSliderTrack();
    // Mini player seek slider for radio or with nothing playing: knob.
    static const ui::Color& seekSliderKnobInactive();
    // Mini player seek slider for radio or with nothing playing: filled part.
    static const ui::Color& seekSliderFillInactive();
    // Mini player seek slider for radio or with nothing playing: unfilled part.
    static const ui::Color& seekSliderTrackInactive();
    // Bordered view: dotted line.
    static const ui::Color& borderDotLine();
    // Restart, install-success and install windows: background.
    static const ui::Color& restartBackground();
    // Headphone profile and settings: highlighted text.
    static const ui::Color& headphoneAccentText();
    // Headphone list: text.
    static const ui::Color& headphoneText();
    // Headphone list: selected text.
    static const ui::Color& headphoneTextSelected();
    // Primary buttons: title.
    static const ui::Color& primaryButtonText();
    // Install window: progress base line.
    static const ui::Color& installProgressLine();
    // Icon button: on state.
    static const ui::Color& iconButtonOn();
    // Icon button: off state.
    static const ui::Color& iconButtonOff();
    // Touch Bar buttons: bezel.
    static const ui::Color& touchBarButtonBezel();
    // Touch Bar: text.
    static const ui::Color& touchBarText();
    // Touch Bar: selected button.
    static const ui::Color& touchBarSelected();
    // Touch Bar: title of the equalizer item while it is selected.
    static const ui::Color& touchBarTitle();
    // Touch Bar collection items: bezel.
    static const ui::Color& touchBarBezelAlt();
    // Touch Bar collection items: title.
    static const ui::Color& touchBarTitleAlt();
    // Touch Bar: selected button, second colour.
    static const ui::Color& touchBarSelectedAlt();
    // Touch Bar: title of an effect item while it is selected.
    static const ui::Color& touchBarTitleOn();
    // Touch Bar: title of an item that is not selected.
    static const ui::Color& touchBarTitleOff();
    // Touch Bar: bezel of the equalizer button.
    static const ui::Color& touchBarEqualizerBezel();
    // Touch Bar: title of the equalizer button.
    static const ui::Color& touchBarEqualizerTitle();
    // Installation and restart windows: text.
    static const ui::Color& installerText();
    // Effects panel, 3D surround panel: red accent border and background.
    static const ui::Color& accentRedBorder();
    // Effects panel: hint text.
    static const ui::Color& effectsHintText();
    // Effects panel: hint background.
    static const ui::Color& effectsHintBackground();
    // Circles background view, main view's background view: background.
    static const ui::Color& blackBackground();
    // Tutorial attributed strings: text.
    static const ui::Color& tutorialText();
    // 3D surround panel's tutor view, main view's controlled-boost hint: light background.
    static const ui::Color& lightBackground();
    // Welcome window: text.
    static const ui::Color& welcomeText();
    // Remote settings: accent.
    static const ui::Color& remoteAccent();
    // Remote settings: text.
    static const ui::Color& remoteText();
    // Music browser root and source columns, column cells: background.
    static const ui::Color& browserCellBackground();
    // Music search and browser columns: selection.
    static const ui::Color& browserSelection();
    // Music browser column cells and list columns: translucent highlight.
    static const ui::Color& browserCellHighlight();
    // Music browser column cells: inactive state.
    static const ui::Color& browserCellInactive();
    // Music browser, radio and search columns: background.
    static const ui::Color& browserBackground();
    // Radio and album columns: background.
    static const ui::Color& browserColumnBackground();
    // Music search and player view: background.
    static const ui::Color& searchBackground();
    // Notice and promotion windows: dimming background.
    static const ui::Color& noticeOverlay();
    // Equalizer panel: active band.
    static const ui::Color& equalizerBandActive();
    // Equalizer panel: band background (clear).
    static const ui::Color& equalizerBandClear();

    // Output level meters: the normal ramp (equal, separate objects for the two sides) and the alternate one,
    // whose right side runs the left side's stops in reverse with the middle kept at 0.75. Every stop has alpha 0.6.
    static const ui::Gradient& levelMeterLeftGradient();
    static const ui::Gradient& levelMeterRightGradient();
    static const ui::Gradient& levelMeterLeftAlternateGradient();
    static const ui::Gradient& levelMeterRightAlternateGradient();
};
