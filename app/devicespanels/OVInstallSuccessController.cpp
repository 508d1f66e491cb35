/*
 * Runs the screen that ends a successful installation. The storyboard scene makes the controller,
 * loadView lays out empty labels and the start button, and viewWillAppear styles the window, fills
 * in the texts and takes over as the window's delegate. From there two ways lead out: the start
 * button stores what has been shown and has the owner close the install window, while closing the
 * window by hand asks for confirmation and then ends the program. The helpers at the top put a
 * translated UTF-8 heading into capitals.
 */
#include "app/devicespanels/OVInstallSuccessController.h"

#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devicespanels/OVInstallSuccessControllerDelegate.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVRestartViewController.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <string>

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kCongratulations = "Congratulations!";
constexpr const char* kInstalledMessage = "You have successfully installed Orvo 3D!";
constexpr const char* kSystemWideMessage = "Now Orvo 3D works system-wide.";
constexpr const char* kHeadphoneLine = "Surround Sound can be best";
constexpr const char* kSecondHeadphoneLine = "experienced on your headphones";
constexpr const char* kStartOrvoing = "Start Orvoing";

// Maps one code point to its capital. In ASCII and Latin-1 the two lie 0x20 apart, so é (0xE9)
// becomes É (0xC9); 0xF7 is left out because it is the division sign, not a letter.
char32_t upperCaseOf(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
        return c - 0x20;
    }
    // Latin Extended-A pairs its capitals and small letters, capital first, in two runs.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // Capitals are even in these runs, so clearing the lowest bit is enough: č (0x10D) becomes
        // Č (0x10C), and a capital stays as it is.
        return c & ~char32_t{1};
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // Here the capitals are the odd ones, so the small letter steps back by one: ł (0x142)
        // becomes Ł (0x141).
        return (c % 2 == 0) ? c - 1 : c;
    }
    return c;
}

// Writes one code point as UTF-8, with six bits in each byte after the first: É (0xC9) becomes the
// bytes C3 89.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Capitals for the Latin letters the translations use; anything else (and any byte that is not part of a one- or
// two-byte sequence) passes unchanged.
std::string upperCased(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // C2 to DF are the valid first bytes of a two-byte sequence. The length check comes before
        // the second byte is read, so a text cut off after its first byte passes unchanged.
        if (lead >= 0xC2 && lead <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            // Five bits from the first byte and six from the second: C3 A9 gives 0xE9, é.
            const char32_t c = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            appendUtf8(out, upperCaseOf(c));
            // The second byte has been used up; without this step it would be copied again behind
            // the new letter.
            ++i;
        } else if (lead < 0x80) {
            out += static_cast<char>(upperCaseOf(lead));
        } else {
            // Longer sequences come through here byte by byte and so keep their order and content.
            out += text[i];
        }
    }
    return out;
}

std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame, ui::TextAlignment alignment) {
    auto label = ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setAlignment(alignment);
    return label;
}

} // namespace

OVInstallSuccessController::OVInstallSuccessController() = default;

OVInstallSuccessController::~OVInstallSuccessController() {
    // The window holds a plain pointer to this controller, which would dangle after this. It is
    // cleared only if it still points here, so a delegate set later by someone else stays; the
    // weak reference covers a window that went first.
    if (auto window = delegatedWindow_.lock(); window && window->delegate() == this) {
        window->setDelegate(nullptr);
    }
}

void OVInstallSuccessController::addScene(ui::Storyboard& storyboard) {
    // Each request for the scene makes a new controller, so no state carries over from an earlier
    // showing.
    storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
        return std::make_shared<OVInstallSuccessController>();
    });
}

void OVInstallSuccessController::loadView() {
    // Coordinates are unflipped, with y counted from the bottom: the heading at 260 is on top and
    // the button at 36 is lowest. The labels stay empty until viewWillAppear.
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    congratulationsLabel = makeLabel({20, 260, kWidth - 40, 48}, ui::TextAlignment::Center);
    installationMessageLabel = makeLabel({20, 214, kWidth - 40, 34}, ui::TextAlignment::Center);
    // The two headphone lines start at x 150 and end 40 points before the right edge, hence the
    // width of kWidth - 190.
    headphoneMessage = makeLabel({150, 150, kWidth - 190, 28}, ui::TextAlignment::Left);
    secondHeadphoneMessage = makeLabel({150, 122, kWidth - 190, 28}, ui::TextAlignment::Left);
    startOrvoingButton = std::make_shared<OVSmallStrokeButton>(ui::Rect{(kWidth - 180) / 2, 36, 180, 36});
    startOrvoingButton->setTarget(this);
    startOrvoingButton->setAction(ui::Action("startOrvoinTapped:", &OVInstallSuccessController::startOrvoinTapped));
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             congratulationsLabel, installationMessageLabel, headphoneMessage, secondHeadphoneMessage,
             startOrvoingButton}) {
        root->addSubview(view);
    }
    setView(root);
}

void OVInstallSuccessController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    // The view may not be in a window; the texts are set all the same, and only the window's style
    // and delegate are left out.
    ui::Window* window = view()->window();
    if (window) {
        applyInstallWindowStyle(*window, Style::kRestartBackground);
    }
    Style::styleButton(*startOrvoingButton, Style::centredTitle(Style::localized(kStartOrvoing), Style::kTextWhite,
                                                                OVFont::defaultLightFontWithSize(16)));
    // The title bar's look once more, with the darker background that stays.
    if (window) {
        applyInstallWindowStyle(*window, Style::kWindowBackground);
    }
    congratulationsLabel->setFont(OVFont::defaultLightFontWithSize(32));
    congratulationsLabel->setTextColor(Style::kTextWhite);
    // Capitals are made after translating: the lookup needs the text as written in the constant,
    // and the translation may hold accented letters.
    congratulationsLabel->setStringValue(upperCased(Style::localized(kCongratulations)));
    Style::setLine(*installationMessageLabel, OVConfig::isInAppDeviceInstall() ? kInstalledMessage : kSystemWideMessage,
                   OVFont::defaultExtraLightFontWithSize(22));
    Style::setLine(*headphoneMessage, kHeadphoneLine, OVFont::defaultRegularFontWithSize(19), Style::kTextGrey);
    Style::setLine(*secondHeadphoneMessage, kSecondHeadphoneLine, OVFont::defaultRegularFontWithSize(19),
                   Style::kTextGrey);
    if (window) {
        window->setDelegate(this);
        // Remembered weakly for the destructor, which then doesn't have to reach the window
        // through the view.
        delegatedWindow_ = window->weak_from_this();
    }
}

void OVInstallSuccessController::viewDidAppear() {
    ui::ViewController::viewDidAppear();
    hideTitleBarButtons();
}

// Called both on appearing and on the button's tap; hiding a button twice changes nothing, and a
// missing window or button is passed over.
void OVInstallSuccessController::hideTitleBarButtons() {
    if (ui::Window* window = view()->window()) {
        for (auto kind : {ui::Window::ButtonKind::Close, ui::Window::ButtonKind::Miniaturize}) {
            if (ui::View* button = window->standardWindowButton(kind)) {
                button->setHidden(true);
            }
        }
    }
}

void OVInstallSuccessController::startOrvoinTapped(ui::ActionTarget* /*sender*/) {
    hideTitleBarButtons();
    auto defaults = fnd::UserDefaults::standardUserDefaults();
    // The settings are written before the owner is called, so they are in place when
    // closeInstallWindow runs the owner's completion.
    if (OVConfig::isInAppDeviceInstall()) {
        defaults->setBool(kInstallationSuccessScreenShownKey, true);
        defaults->setBool(kOnboardingShownKey, true);
        defaults->setBool(kOnboardingVideoShownKey, false);
    } else {
        shownMainWindow_ = true;
        defaults->setBool(kInstallationSuccessScreenShownKey, true);
    }
    // Without an owner the choice is still stored, but the window stays.
    if (delegate_) {
        delegate_->fadeOutInstallWindow();
        delegate_->closeInstallWindow();
    }
}

// A false answer keeps the window open, and with it the program.
bool OVInstallSuccessController::windowShouldClose(ui::Window& /*window*/) {
    return OVRestartViewController::confirmQuit();
}

// The program ends together with this window. When the user closes it, windowShouldClose has
// already had its yes.
void OVInstallSuccessController::windowWillClose(const Notification& /*notification*/) {
    ui::Application::shared().terminate();
}
