/*
 * Builds the feedback window in code and sets up its single group of views for the current action
 * type. registerClass ties the builder to the nib name and a factory to the class name; make
 * constructs the controller, loads the nib, which fills the outlets, and then styles the window.
 * After that a caller sets the action type, calls prepareVolumeSlider and then
 * updateForActionType, which picks one look: what is hidden, which image is shown and, outside the
 * boost looks, what the label says. Levels, switches and names are read again on each update, from
 * the services or from the program's shared objects.
 */
#include "app/remote/OVHotKeyFeedback.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/devices/OVMacSpeaker.h"
#include "app/effects/OVEffectsConstants.h"
#include "app/effects/OVEffectsEnvironment.h"
#include "app/effects/OVGainLift.h"
#include "app/effects/OrvoAudioSystem.h"
#include "app/effectspanels/OV3DModel.h"
#include "app/effectspanels/OVEffectsVM.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/effectspanels/OVVolumeBoostVM.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <array>
#include <cctype>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

constexpr const char* kLogComponent = "OVHotKeyFeedback";

// Action types (EHotKeyAction) with a look of their own.
enum : int64_t {
    kBoostUp = 1,
    kBoostDown = 2,
    kVolumeBoostState = 3,
    kEqualizerState = 4,
    kEqualizerPreset = 5,
    k3DState = 6,
    kPowerState = 7,
    // The values 8 to 13 have to stay contiguous and in the order of the two player tables below,
    // which are indexed with type - kPlay. Type 10, for example, gives index 2: the image
    // "PlayNext" and the key "PlayerStateTrackChangeNext".
    kPlay = 8,
    kRewind = 13,
    kPlayerChange = 14,
    kRemoteConnected = 15,
    kRemoteDisconnected = 16,
    kMacVolumeUp = 17,
    kMacVolumeDown = 18,
    kMacMute = 19,
    kMacUnmute = 20,
};

// Images of the player, remote and system-volume look for 8 … 13 and 15 … 16, 19 and 20.
constexpr std::array<const char*, 6> kPlayerImages = {"PlayerPlay",     "PlayerPause", "PlayNext",
                                                      "PlayerPrevious", "FastForward", "Rewind"};
constexpr std::array<const char*, 6> kPlayerStateKeys = {
    "PlayerStatePlay",        "PlayerStatePause", "PlayerStateTrackChangeNext", "PlayerStateTrackChangePrevious",
    "PlayerStateFastForward", "PlayerStateRewind"};

// The components are 25, 27 and 31 over 256, which binary floating point holds exactly, so the
// colour can be compared for equality.
constexpr ui::Color kMainViewColor = ui::Color::rgb(0.09765625, 0.10546875, 0.12109375, 1.0);
constexpr ui::Color kTextColor = ui::Color::rgb(0.59765625, 0.640625, 0.7109375, 1.0);

// A function-local static is built on first use, so the lock is ready even if it is needed while
// other statics are still being initialised.
std::mutex& servicesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so the caller must hold servicesMutex for as long as it uses it.
OVHotKeyFeedback::Services& installedServices() {
    static OVHotKeyFeedback::Services services;
    return services;
}

// Returns a copy, so the lock is released before a controller is built from it and a later
// setServices cannot change the services under that controller.
OVHotKeyFeedback::Services currentServices() {
    std::lock_guard lock(servicesMutex());
    return installedServices();
}

std::string lowerCased(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values other than EOF, and a plain char holding a
        // non-ASCII byte may be negative, hence the step through unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The nib: a borderless window whose rounded dark panel holds the icon above the label, the boost slider and the
// system-volume indicator on its backing.
bool buildNib(ui::ActionTarget& owner) {
    // The outlets belong to this class alone, so an owner of another type is refused and the load
    // reports failure.
    auto* controller = dynamic_cast<OVHotKeyFeedback*>(&owner);
    if (!controller) {
        return false;
    }
    const double w = OVHotKeyFeedback::kWindowWidth;
    const double h = OVHotKeyFeedback::kWindowHeight;
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, w, h), ui::Window::kBorderless);
    auto background = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, w, h));
    window->setContentView(background);
    auto main = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, w, h));
    background->addSubview(main);
    auto equalizer = std::make_shared<ui::View>(ui::Rect(20, 70, w - 40, 100));
    main->addSubview(equalizer);
    auto image = std::make_shared<ui::ImageView>(ui::Rect(50, 70, 100, 100));
    image->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    main->addSubview(image);
    auto label = ui::TextField::labelWithString("");
    label->setFrame(ui::Rect(10, 24, w - 20, 22));
    label->setAlignment(ui::TextAlignment::Center);
    label->setDrawsBackground(false);
    main->addSubview(label);
    auto slider = std::make_shared<OVOrvoSlider>(ui::Rect(30, 30, w - 60, 20));
    main->addSubview(slider);
    // The backing leaves a margin of 4 around the indicator on each side: it spans 26 to 174
    // across and 26 to 42 in height, the indicator 30 to 170 and 30 to 38. Change both frames
    // together.
    auto volumeBackground = std::make_shared<OVCustomBackgroundView>(ui::Rect(26, 26, w - 52, 16));
    main->addSubview(volumeBackground);
    auto indicator = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(30, 30, w - 60, 8));
    indicator->setMinValue(0.0);
    // The top of the range has to match the step count macVolumeLevel scales to, or a full volume
    // would not fill the bar.
    indicator->setMaxValue(OVHotKeyFeedback::kMacVolumeSteps);
    indicator->setEnabled(false);
    main->addSubview(indicator);

    // The outlets are filled together once all views exist, so a set window implies that the other
    // outlets are set too. The looks rely on this: they use the views without null checks, behind
    // the single window check in updateForActionType.
    controller->window = window;
    controller->backgroundView = background;
    controller->mainView = main;
    controller->equalizerView = equalizer;
    controller->volumeImage = image;
    controller->feedbackLabel = label;
    controller->volumeSlider = slider;
    controller->volumeBackground = volumeBackground;
    controller->macVolumeSlider = indicator;
    return true;
}

} // namespace

void OVHotKeyFeedback::registerClass() {
    if (!ui::Nib::isRegistered(kNibName)) {
        ui::Nib::registerNib(kNibName, buildNib);
    }
    if (!ui::ClassRegistry::isRegistered(kClassName)) {
        // The services are read when the factory runs, not when it is registered, so setServices
        // may come before or after registerClass.
        ui::ClassRegistry::registerClass(kClassName, [] { return make(currentServices()); });
    }
}

void OVHotKeyFeedback::setServices(Services services) {
    std::lock_guard lock(servicesMutex());
    installedServices() = std::move(services);
}

// The controller is returned even when the nib fails to load. Its window is then null, setUpWindow
// is skipped, and updateForActionType does nothing.
std::shared_ptr<OVHotKeyFeedback> OVHotKeyFeedback::make(Services services) {
    auto controller = std::make_shared<OVHotKeyFeedback>(std::move(services));
    if (ui::Nib::loadNibNamed(kNibName, *controller)) {
        controller->setUpWindow();
    }
    return controller;
}

// services_ is declared before the model and is therefore initialised first. The model has to take
// its sources from the member, because the parameter has already been moved from; swapping the two
// declarations would read an unset member.
OVHotKeyFeedback::OVHotKeyFeedback(Services services)
    : services_(std::move(services)),
      hotKeyActionModel_(std::make_unique<OVActionFeedbackModel>(services_.modelSources)) {}

// feedbackWindow hands out shared ownership, so the window can outlive the controller. Ordering it
// out takes it off the screen whoever still holds it.
OVHotKeyFeedback::~OVHotKeyFeedback() {
    if (window) {
        window->orderOut();
    }
}

void OVHotKeyFeedback::setUpWindow() {
    if (!window) {
        return;
    }
    window->setLevel(ui::Window::kScreenSaverLevel);
    window->center();
    const auto& content = window->contentView();
    // The layer is requested before it is fetched, since the clipping and the corner radius are
    // set on it.
    content->setWantsLayer(true);
    if (ui::Layer* layer = content->layer()) {
        layer->setMasksToBounds(true);
        layer->setCornerRadius(kCornerRadius);
    }
    // A clear, non-opaque window lets the screen show through the corners that the rounded panel
    // leaves free.
    window->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.0));
    window->setOpaque(false);
    if (mainView) {
        mainView->setBackgroundColor(kMainViewColor);
        mainView->setNeedsDisplay(true);
        mainView->setWantsLayer(true);
        if (ui::Layer* layer = mainView->layer()) {
            layer->setMasksToBounds(true);
            layer->setCornerRadius(kCornerRadius);
        }
    }
}

// Sets the range first and the value last, through updateVolumeSlider, because the slider limits
// its value to the range in force. Without a booster the range shrinks to 1 … 1. Call this before
// updateForActionType: it hides the backing that the system-volume looks may show again.
void OVHotKeyFeedback::prepareVolumeSlider() {
    if (volumeSlider) {
        const std::optional<BoostEffect> boost = boostEffect();
        volumeSlider->setMinValue(1.0);
        volumeSlider->setMaxValue(boost ? boost->maximum : 1.0);
        volumeSlider->setEnabled(false);
        volumeSlider->setHideKnob(true);
    }
    if (volumeBackground) {
        volumeBackground->setBackgroundColor(ui::Color::black());
        volumeBackground->setNeedsDisplay(true);
        volumeBackground->setHidden(true);
    }
    updateVolumeSlider();
}

void OVHotKeyFeedback::updateVolumeSlider() {
    if (!volumeSlider) {
        return;
    }
    const std::optional<BoostEffect> boost = boostEffect();
    // An installed service takes precedence; the shared defaults are consulted only when that
    // entry is empty.
    const bool distortion =
        services_.hasDistortionMode ? services_.hasDistortionMode() : OVDefaults::sharedDefaults()->hasDistortionMode();
    volumeSlider->setUseAlternateGradient((boost && boost->controlledBoost) || distortion);
    // The level comes from the model and not from the boost effect, so it is written even when no
    // booster was found.
    volumeSlider->setDoubleValue(hotKeyActionModel_->volumeBoostVM().volumeLevel());
}

// Maps the action type to a look. The boost cases skip the label text because their looks hide the
// label, and they refresh the slider's value after the look has set its active state.
void OVHotKeyFeedback::updateForActionType() {
    if (!window) {
        // The nib did not load: there are no views to configure.
        return;
    }
    const int64_t type = actionType();
    switch (type) {
    case kBoostUp:
    case kBoostDown:
        applyVolumeLevelLook();
        updateVolumeSlider();
        return;
    case kVolumeBoostState:
        if (hotKeyActionModel_->isVolumeBoostActive()) {
            applyVolumeLevelLook();
        } else {
            applyMinimumVolumeLook();
        }
        updateVolumeSlider();
        return;
    case kEqualizerState:
    case kEqualizerPreset:
        applyEqualizerLook();
        updateFeedbackText();
        return;
    case k3DState:
        apply3DLook();
        updateFeedbackText();
        return;
    case kPowerState:
        applyEffectsStateLook();
        updateFeedbackText();
        return;
    default:
        // Types 8 to 20 share one look, which also writes its own text. Values outside the known
        // range, such as -1, leave the views as they are.
        if (type >= kPlay && type <= kMacUnmute) {
            applyPlayerRemoteVolumeLook();
        }
        return;
    }
}

// The look for a boost that is off: the slider stays visible but is drawn inactive, under the
// minimum picture. applyVolumeLevelLook also falls back to it.
void OVHotKeyFeedback::applyMinimumVolumeLook() {
    equalizerView->setHidden(true);
    feedbackLabel->setHidden(true);
    volumeSlider->setHidden(false);
    macVolumeSlider->setHidden(true);
    setImageNamed("MinimumVolume");
    volumeSlider->setDeactiveState(true);
}

void OVHotKeyFeedback::applyVolumeLevelLook() {
    equalizerView->setHidden(true);
    feedbackLabel->setHidden(true);
    volumeSlider->setHidden(false);
    macVolumeSlider->setHidden(true);
    volumeSlider->setDeactiveState(false);
    volumeBackground->setHidden(true);
    // This check comes after the slider was marked active, so the minimum look can mark it
    // inactive again.
    if (!hotKeyActionModel_->isVolumeBoostActive()) {
        applyMinimumVolumeLook();
        return;
    }
    const double level = hotKeyActionModel_->volumeBoostVM().volumeLevel();
    // NaN fails each comparison below, so the image is left alone.
    if (std::isnan(level)) {
        return;
    }
    // The bounds are exclusive: 2.0 still gives "Volume1", 2.01 gives "Volume2" and 4.5 gives
    // "Volume4". A level of 1.0 or less matches no branch and keeps the image already set.
    if (level > 4.0) {
        setImageNamed("Volume4");
    } else if (level > 3.0) {
        setImageNamed("Volume3");
    } else if (level > 2.0) {
        setImageNamed("Volume2");
    } else if (level > 1.0) {
        setImageNamed("Volume1");
    }
}

void OVHotKeyFeedback::applyLabelLook() {
    volumeImage->setHidden(false);
    volumeSlider->setHidden(true);
    equalizerView->setHidden(true);
    feedbackLabel->setHidden(false);
    macVolumeSlider->setHidden(true);
}

void OVHotKeyFeedback::applyEqualizerLook() {
    applyLabelLook();
    const std::shared_ptr<ui::Image> image = equalizerPresetImage();
    // The image is set directly because equalizerPresetImage has already recorded its name, and
    // the dimming is applied afterwards. setImageNamed would reset the alpha to 1.0.
    volumeImage->setImage(image);
    volumeImage->setAlphaValue(equalizerOn() ? 1.0 : 0.5);
}

void OVHotKeyFeedback::apply3DLook() {
    applyLabelLook();
    static constexpr std::array<const char*, 4> kImages = {"3d_hotkey_off", "3d_hotkey_on", "spatial_hotkey_off",
                                                           "spatial_hotkey_on"};
    // surroundChoice returns 0 to 3, so the index stays in bounds. The table's order must match
    // kTexts in feedbackText, or picture and text would disagree.
    setImageNamed(kImages[static_cast<size_t>(surroundChoice())]);
}

void OVHotKeyFeedback::applyEffectsStateLook() {
    applyLabelLook();
    setImageNamed(OVDefaults::sharedDefaults()->orvoState() ? "Orvo_On" : "Orvo_Off");
}

// Starts from a plain picture with a label; only the two volume-step types then bring the
// indicator and its backing back. The text is written at the end for all of these types, even
// where the label stays hidden.
void OVHotKeyFeedback::applyPlayerRemoteVolumeLook() {
    volumeImage->setHidden(false);
    volumeSlider->setHidden(true);
    macVolumeSlider->setHidden(true);
    equalizerView->setHidden(true);
    feedbackLabel->setHidden(false);
    volumeBackground->setHidden(true);
    const int64_t type = actionType();
    if (type >= kPlay && type <= kRewind) {
        setImageNamed(kPlayerImages[static_cast<size_t>(type - kPlay)]);
    } else if (type == kPlayerChange) {
        const std::string name = hotKeyActionModel_->activePlayerName();
        // The desktop's music player kept its older picture.
        setImageNamed(name == "Music" ? "iTunes" : name);
    } else if (type == kRemoteConnected) {
        setImageNamed("RemoteConnected");
    } else if (type == kRemoteDisconnected) {
        setImageNamed("RemoteDisconnected");
    } else if (type == kMacVolumeUp) {
        setImageNamed("MacVolumeUnmute");
        const SystemVolume volume = systemVolume();
        // Below the maximum the indicator replaces the label; at the maximum there is nothing left
        // to step, so the label appears instead. With a range of 0 … 1, 0.5 shows the bar at step
        // 8 and 1.0 shows the text.
        const bool belowMaximum = volume.volume < volume.maximum;
        if (belowMaximum) {
            macVolumeSlider->setDoubleValue(macVolumeLevel(volume));
        }
        macVolumeSlider->setHidden(!belowMaximum);
        feedbackLabel->setHidden(belowMaximum);
        volumeBackground->setHidden(!belowMaximum);
    } else if (type == kMacVolumeDown) {
        const SystemVolume volume = systemVolume();
        setImageNamed(volume.muted ? "MacVolumeMute" : "MacVolumeUnmute");
        macVolumeSlider->setDoubleValue(macVolumeLevel(volume));
        macVolumeSlider->setHidden(false);
        // The indicator stays visible when turning down. Muted, the label is shown and the backing
        // hidden; unmuted, it is the other way round.
        volumeBackground->setHidden(volume.muted);
        feedbackLabel->setHidden(!volume.muted);
    } else if (type == kMacMute) {
        setImageNamed("MacVolumeMute");
    } else if (type == kMacUnmute) {
        setImageNamed("MacVolumeUnmute");
    }
    updateFeedbackText();
}

// The name is recorded whether or not an image is found for it. The alpha goes back to 1.0 because
// a controller may be reused after the equalizer look dimmed the view to 0.5.
void OVHotKeyFeedback::setImageNamed(const std::string& name) {
    requestedImageName_ = name;
    volumeImage->setImage(name.empty() ? nullptr : ui::Image::named(name));
    volumeImage->setAlphaValue(1.0);
}

std::shared_ptr<ui::Image> OVHotKeyFeedback::equalizerPresetImage() {
    if (const std::optional<std::string> name = activePresetName()) {
        const std::string imageName = "EQ_" + lowerCased(*name);
        // A preset without a picture of its own falls through to the common one: "Rock" finds
        // "EQ_rock", while a user's preset "Mine" ends at "EQ_custom".
        if (auto image = ui::Image::named(imageName)) {
            requestedImageName_ = imageName;
            return image;
        }
    }
    requestedImageName_ = "EQ_custom";
    return ui::Image::named(requestedImageName_);
}

double OVHotKeyFeedback::roundedVolume(double volume) {
    // In the volume's own single precision, where adding just under a half carries an exact half up.
    const float value = static_cast<float>(volume);
    // 0.49999997f is the largest float below a half. For 0.5 the sum lies midway between two
    // floats and rounds to 1.0, so the result is 1; for 0.49 it stays below 1 and is cut to 0.
    // Adding a full 0.5 would wrongly lift 0.49999997 to 1. copysign mirrors this for negative
    // values, so -0.5 gives -1.
    return std::trunc(value + std::copysign(0.49999997f, value));
}

double OVHotKeyFeedback::macVolumeLevel(const SystemVolume& volume) {
    const double range = volume.maximum - volume.minimum;
    // An empty or reversed range would divide by zero or flip the scale, and a non-finite volume
    // has no step, so both read as the minimum.
    if (range <= 0.0 || !std::isfinite(volume.volume)) {
        return volume.minimum;
    }
    // Scales the share of the range to sixteen steps: with 0 … 1, a volume of 0.3 gives 4.8 and so
    // step 5. The result is not clamped, so a volume outside its range lands outside the steps.
    return volume.minimum + std::round((volume.volume - volume.minimum) * kMacVolumeSteps / range);
}

void OVHotKeyFeedback::updateFeedbackText() {
    ui::ParagraphStyle style;
    // Preset and device names can be of any length; a long one is cut at its end so that the label
    // keeps to one line.
    style.setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
    style.setAlignment(ui::TextAlignment::Center);
    ui::TextAttributes attributes;
    attributes.foregroundColor = kTextColor;
    attributes.font = OVFont::feedbackTextFont();
    attributes.paragraphStyle = style;
    feedbackLabel->setAttributedStringValue(ui::AttributedString(feedbackText(), attributes));
}

std::string OVHotKeyFeedback::feedbackText() {
    const int64_t type = actionType();
    switch (type) {
    case kEqualizerState:
        return localized(equalizerOn() ? "Equalizer On" : "Equalizer Off");
    case kEqualizerPreset:
        return localized(fnd::LocalizedFormat::format("%@", activePresetName().value_or("")));
    case k3DState: {
        static constexpr std::array<const char*, 4> kTexts = {"3D Surround Off", "3D Surround On",
                                                              "Spatial Surround Off", "Spatial Surround On"};
        return localized(kTexts[static_cast<size_t>(surroundChoice())]);
    }
    case kPowerState:
        return localized(OVDefaults::sharedDefaults()->orvoState() ? "Orvo On" : "Orvo Off");
    case kPlayerChange:
        return hotKeyActionModel_->activePlayerName();
    case kRemoteConnected:
    case kRemoteDisconnected:
        // The key is translated first to get the format, then the device name is filled in, and
        // the finished text goes through the lookup once more.
        return localized(
            fnd::LocalizedFormat::format(localized(type == kRemoteConnected ? "RemoteConnected" : "RemoteDisconnected"),
                                         hotKeyActionModel_->remoteDeviceName()));
    case kMacVolumeUp:
    case kMacVolumeDown: {
        const SystemVolume volume = systemVolume();
        const double rounded = roundedVolume(volume.volume);
        // The word is chosen from the rounded volume, not the exact one. With a range of 0 … 1,
        // turning up to 0.5 rounds to 1 and gives "Max", while 0.3 gives "Increase"; turning down
        // to 0.25 gives "Off" and 0.7 gives "Decrease".
        const char* word = type == kMacVolumeUp ? (rounded >= volume.maximum ? "Max" : "Increase")
                                                : (volume.minimum >= rounded ? "Off" : "Decrease");
        return localized(fnd::LocalizedFormat::format(localized("MacVolume"), localized(word)));
    }
    case kMacMute:
    case kMacUnmute:
        return localized(
            fnd::LocalizedFormat::format(localized("MacVolume"), localized(type == kMacMute ? "Mute" : "unMute")));
    default:
        if (type >= kPlay && type <= kRewind) {
            return localized(
                fnd::LocalizedFormat::format("%@ - %@", hotKeyActionModel_->activePlayerName(),
                                             localized(kPlayerStateKeys[static_cast<size_t>(type - kPlay)])));
        }
        return {};
    }
}

std::string OVHotKeyFeedback::localized(const std::string& key) const {
    return services_.localized ? services_.localized(key) : fnd::Bundle::main()->localizedString(key);
}

OVHotKeyFeedback::SystemVolume OVHotKeyFeedback::systemVolume() const {
    if (services_.systemVolume) {
        return services_.systemVolume();
    }
    const std::shared_ptr<OVMacSpeaker> speaker = OVMacSpeaker::sharedSpeaker();
    if (!speaker) {
        // Without a speaker the struct's defaults apply: volume 1 in a range of 0 … 1, not muted,
        // which the volume-up look treats as the maximum.
        return {};
    }
    return {speaker->volume(), speaker->minimumVolume(), speaker->maximumVolume(), speaker->isMute()};
}

std::optional<OVHotKeyFeedback::BoostEffect> OVHotKeyFeedback::boostEffect() const {
    if (services_.boostEffect) {
        return services_.boostEffect();
    }
    OrvoAudioSystem* system = OVEffectsEnvironment::currentAudioSystem();
    // The cast gives null both for a missing effect and for one of another type, so these cases
    // and a missing audio system all end in the same branch below.
    auto* gainLift =
        system ? dynamic_cast<OVGainLift*>(system->audioEffectFor(oveffects::kGainLiftIdentifier)) : nullptr;
    if (!gainLift) {
        fnd::Log::writef(fnd::LogLevel::Info, kLogComponent, "no volume booster in the active list");
        return std::nullopt;
    }
    return BoostEffect{gainLift->maximumValue(), gainLift->isControlledBoostOn()};
}

bool OVHotKeyFeedback::equalizerOn() {
    return hotKeyActionModel_->equalizerVM().equalizerState();
}

// Packs two switches into one table index: 2 for a non-zero spatial mode plus 1 for the effect
// being on, so spatial and on gives 3. A missing model or an unset mode counts as plain 3D.
int OVHotKeyFeedback::surroundChoice() {
    OVEffectsVM& effects = hotKeyActionModel_->effectsVM();
    const bool on = effects.effect3DState();
    const std::shared_ptr<OV3DModel>& model = effects.surroundModel();
    const int64_t mode = model ? model->spatialSurroundMode().value_or(0) : 0;
    return (mode != 0 ? 2 : 0) + (on ? 1 : 0);
}

// Any missing link, be it store, preset store or active preset, gives no name. The callers choose
// the substitute: "EQ_custom" for the image, an empty string for the text.
std::optional<std::string> OVHotKeyFeedback::activePresetName() const {
    const std::shared_ptr<OVSettingsStore> store = OVEffectsEnvironment::currentSettingsStore();
    const std::shared_ptr<OVPresetStore> presets = store ? store->presetStore() : nullptr;
    const std::shared_ptr<OVEQPreset> preset = presets ? presets->activePreset(*store) : nullptr;
    if (!preset) {
        return std::nullopt;
    }
    return preset->presetName();
}
