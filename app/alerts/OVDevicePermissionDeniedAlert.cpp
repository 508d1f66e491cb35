/*
 * Builds and runs a window that tells the user sound input was refused and offers a button leading
 * to the system setting. The window is created on demand: showUI asks for window(), which leads
 * through loadWindow, where the views are made and wired, to windowDidLoad, where texts and
 * colours are set and layoutFields sizes everything from the measured text. The flag given to the
 * constructor picks between one long paragraph and two shorter ones. Closing by code goes through
 * closeUI, closing by the title bar through windowWillClose, and both end in tellRouter.
 */
#include "app/alerts/OVDevicePermissionDeniedAlert.h"

#include "app/alerts/OVNoticeWindowController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/PrivacyURL.h"

#include "platform/system/CapturePermission.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

constexpr double kWidth = 480.0;
constexpr double kMargin = 20.0;
constexpr double kInset = 20.0;
constexpr double kTitlebar = 28.0;
constexpr double kGap = 10.0;
constexpr double kButtonWidth = 160.0;
constexpr double kButtonHeight = 28.0;

// Colour channels run from 0 to 255 but alpha from 0 to 1, since only the first three are divided:
// a channel of 51 becomes 0.2, while an alpha of 0.5 is passed on unchanged.
ui::Color rgb255(double r, double g, double b, double a = 1.0) {
    return ui::Color::rgb(r / 255.0, g / 255.0, b / 255.0, a);
}

ui::AttributedString paragraph(const std::string& text) {
    ui::ParagraphStyle style;
    style.setMaximumLineHeight(18);
    style.setParagraphSpacing(0);
    style.setLineSpacing(0);
    style.setAlignment(ui::TextAlignment::Natural);
    ui::TextAttributes attributes;
    attributes.foregroundColor = ui::Color::whiteColor();
    attributes.font = OVFont::alertDescriptionFont();
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

ui::AttributedString buttonTitle(const std::string& text, ui::Color colour) {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineSpacing(0);
    style.setParagraphSpacing(0);
    ui::TextAttributes attributes;
    attributes.foregroundColor = colour;
    attributes.font = OVFont::alertButtonFont();
    attributes.paragraphStyle = style;
    return ui::AttributedString(text, attributes);
}

// Starts empty because the text depends on the flag and is filled in by windowDidLoad.
std::shared_ptr<ui::TextField> makeField() {
    auto field = ui::TextField::wrappingLabelWithString("");
    field->setSelectable(false);
    field->setDrawsBackground(false);
    field->setFont(OVFont::defaultRegularFontWithSize(15));
    field->setTextColor(ui::Color::whiteColor());
    return field;
}

// Measures the text in a box 4 points narrower than the field and adds 4 points to the height: a
// field 400 wide is measured at 396, and text 36 high yields 40. The height limit of 1e6 leaves
// the text free to wrap. Empty text gives 0, without the extra 4 points.
double heightOf(const ui::TextField& field, double width) {
    const ui::AttributedString text = field.attributedStringValue();
    if (text.length() == 0) {
        return 0.0;
    }
    return text.boundingRect({width - 4, 1e6}, ui::AttributedString::kUsesLineFragmentOrigin).height() + 4;
}

} // namespace

OVDevicePermissionDeniedAlert::OVDevicePermissionDeniedAlert(bool isDeniedFromAlert, std::function<void()> didClose)
    : ui::WindowController(std::string(kNibName)), isDeniedFromAlert_(isDeniedFromAlert),
      didClose_(std::move(didClose)) {}

OVDevicePermissionDeniedAlert::~OVDevicePermissionDeniedAlert() {
    // isWindowLoaded is asked first so that window() does not build a window during destruction.
    // The delegate is cleared only while it still points here: a window that outlives this object
    // must not call into it, and a delegate set by someone else stays.
    if (isWindowLoaded() && window()->delegate() == this) {
        window()->setDelegate(nullptr);
    }
}

void OVDevicePermissionDeniedAlert::loadWindow() {
    // The height of 300 is only a starting value; layoutFields replaces it once the texts can be
    // measured.
    auto shown = std::make_shared<ui::Window>(ui::Rect(0, 0, kWidth, 300),
                                              ui::Window::kTitled | ui::Window::kClosable |
                                                  ui::Window::kMiniaturizable | ui::Window::kFullSizeContentView);
    backgroundView_ = std::make_shared<OVCustomBackgroundView>();
    descriptionField1_ = makeField();
    descriptionField2_ = makeField();
    gotoLabel_ = makeField();
    systemPreferencesButton_ = std::make_shared<OVSmallStrokeButton>();
    systemPreferencesButton_->setTarget(this);
    systemPreferencesButton_->setAction(
        ui::Action("openSystemPreferences:", &OVDevicePermissionDeniedAlert::openSystemPreferences));
    shown->contentView()->addSubview(backgroundView_);
    for (const auto& field : {descriptionField1_, descriptionField2_, gotoLabel_}) {
        backgroundView_->addSubview(field);
    }
    backgroundView_->addSubview(systemPreferencesButton_);
    setWindow(shown);
}

void OVDevicePermissionDeniedAlert::windowDidLoad() {
    ui::WindowController::windowDidLoad();
    const auto& shown = window();
    // Without this, closing from the title bar would not reach windowWillClose and the router
    // would not hear of it.
    shown->setDelegate(this);
    shown->setTitlebarAppearsTransparent(true);
    shown->setTitle("");
    shown->setTitleVisibility(ui::Window::TitleVisibility::Hidden);
    if (ui::View* zoom = shown->standardWindowButton(ui::Window::ButtonKind::Zoom)) {
        zoom->setHidden(true);
    }
    shown->setBackgroundColor(rgb255(57, 61, 66));
    backgroundView_->setBackgroundColor(rgb255(69, 73, 77));

    const std::string title = OVNoticeWindowController::localized(kButtonKey);
    systemPreferencesButton_->setAttributedTitle(buttonTitle(title, rgb255(195, 202, 212)));
    // An empty alternate title falls back to the normal one, so the button keeps its wording in
    // its alternate state and only the colour changes.
    const std::string alternate = systemPreferencesButton_->alternateTitle();
    systemPreferencesButton_->setAttributedAlternateTitle(
        buttonTitle(alternate.empty() ? title : alternate, ui::Color::whiteColor()));
    systemPreferencesButton_->setStrokeColor(rgb255(133, 150, 179));
    systemPreferencesButton_->setFillColor(rgb255(12, 92, 225));
    systemPreferencesButton_->setTextFillColor(ui::Color::whiteColor());
    systemPreferencesButton_->setTextNormalColor(rgb255(195, 202, 212));
    systemPreferencesButton_->setCornerRadius(5);

    if (isDeniedFromAlert_) {
        // The long paragraph already contains the explanation, so the first field is hidden,
        // counts as 0 high, and the gap beside it shrinks from 12 to 4.
        desc1Height_ = 0;
        desc2Top_ = 4;
        descriptionField1_->setHidden(true);
        descriptionField2_->setAttributedStringValue(
            paragraph(OVNoticeWindowController::localized(kLongSecondParagraphKey)));
    } else {
        descriptionField1_->setAttributedStringValue(
            paragraph(OVNoticeWindowController::localized(kFirstParagraphKey)));
        descriptionField2_->setAttributedStringValue(
            paragraph(OVNoticeWindowController::localized(kShortSecondParagraphKey)));
    }
    gotoLabel_->setAttributedStringValue(paragraph(OVNoticeWindowController::localized(kGotoKey)));
    // Layout measures the strings set above, and centring needs the final size, so these steps
    // must stay in this order.
    layoutFields();
    shown->center();
}

// Stacks the views from the bottom up, with y growing upwards, in the coordinates of
// backgroundView_. With two paragraphs 40 and 58 high and a label 22 high, the panel is 20 + 40 +
// 12 + 58 + 10 + 22 + 10 + 28 + 20 = 220 and the window 28 + 220 + 20 = 268. The button then sits
// at 20, the label at 58, the second paragraph at 90 and the first at 160. A row added here must
// go into both panelHeight and the running y.
void OVDevicePermissionDeniedAlert::layoutFields() {
    const double fieldWidth = kWidth - 2 * kMargin - 2 * kInset;
    const double first = isDeniedFromAlert_ ? desc1Height_ : heightOf(*descriptionField1_, fieldWidth);
    const double second = heightOf(*descriptionField2_, fieldWidth);
    const double gotoHeight = heightOf(*gotoLabel_, fieldWidth);
    const double panelHeight = kInset + first + desc2Top_ + second + kGap + gotoHeight + kGap + kButtonHeight + kInset;
    const double height = kTitlebar + panelHeight + kMargin;
    const auto& shown = window();
    shown->setFrame({shown->frame().minX(), shown->frame().minY(), kWidth, height});
    backgroundView_->setFrame({kMargin, kMargin, kWidth - 2 * kMargin, panelHeight});
    double y = kInset;
    systemPreferencesButton_->setFrame({kInset, y, kButtonWidth, kButtonHeight});
    y += kButtonHeight + kGap;
    gotoLabel_->setFrame({kInset, y, fieldWidth, gotoHeight});
    y += gotoHeight + kGap;
    descriptionField2_->setFrame({kInset, y, fieldWidth, second});
    y += second + desc2Top_;
    descriptionField1_->setFrame({kInset, y, fieldWidth, first});
}

void OVDevicePermissionDeniedAlert::showUI() {
    window()->makeKeyAndOrderFront();
}

// Hiding the window with orderOut does not pass through windowWillClose, so the router is told
// here directly. If the window was never loaded there is nothing to hide, but the router is still
// told.
void OVDevicePermissionDeniedAlert::closeUI(ActionTarget* /*sender*/) {
    if (isWindowLoaded()) {
        window()->orderOut();
    }
    tellRouter();
}

void OVDevicePermissionDeniedAlert::openSystemPreferences(ActionTarget* /*sender*/) {
    PrivacyURL::openSystemPreferences_SecurityPrivacy_Privacy();
    // Where the setting is the program's own, the request may have granted access already: nothing is left to
    // explain then. Otherwise the window stays beside the place the user went to.
    if (sys::CapturePermission::shared().status() == sys::CapturePermission::Status::Authorized) {
        closeUI(nullptr);
    }
}

void OVDevicePermissionDeniedAlert::windowWillClose(const Notification& /*notification*/) {
    tellRouter();
}

void OVDevicePermissionDeniedAlert::tellRouter() {
    // An empty callback is allowed and simply means that nobody is notified.
    if (didClose_) {
        didClose_();
    }
}
