/*
 * Builds the e-mail code sheet in code and runs its two screens, one for the address and one for
 * the code, as a chain of asynchronous steps. Sending first asks the gate for a token, then checks
 * the account's login type, and only then lets the code sender act; its answers come back through
 * the delegate methods, which move the screens on or put an error line on the one showing. Which
 * screen is up is read from the view tree, and `finished_` marks the end of the attempt, after
 * which late answers are dropped. The layout must be loaded before the sheet is shown, and
 * closing, success and a missing layout all end in `finish()`, which runs the completion once.
 */
#include "app/login/OVFBOTPLoginUIController.h"

#include "app/accounts/LTAPIFactory.h"
#include "app/accounts/LTAPIInfo.h"
#include "app/accounts/OVAPIPrevalidationService.h"
#include "app/accounts/OVAccountsTextUtilities.h"
#include "app/accounts/OVFBEmailOTPLogin.h"
#include "app/accounts/OVProfileController.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVInDeterminateCircularProgress.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/LocalizedFormat.h"
#include "platform/net/UrlError.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ModalPresentation.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextField.h"

namespace {

// The sheet is 420 wide and 254 high: the title strip takes the top 44 and both screens share the
// 210 below it. Coordinates grow upwards, so a larger y is nearer the title.
constexpr double kWidth = 420;
constexpr double kTitleHeight = 44;
constexpr double kScreenHeight = 210;
// The size of the messages that fit on one or two lines; longer ones get a smaller font.
constexpr size_t kLongMessageLength = 120;

constexpr ui::Color kBackground = ui::Color::rgb(0.15234375, 0.16015625, 0.171875, 1);
constexpr ui::Color kButtonFill = ui::Color::rgb(0.17578125, 0.1796875, 0.19921875, 1);
constexpr ui::Color kFieldText = ui::Color::rgb(0.99609375, 0.99609375, 0.99609375, 1);
constexpr ui::Color kFieldLine = ui::Color::rgb(0.43359375, 0.43359375, 0.43359375, 1);
constexpr ui::Color kSpinnerOverlay = ui::Color::rgb(0, 0, 0, 0.3);
constexpr ui::Color kErrorText = ui::Color::rgb(0.99609375, 0, 0, 1);
constexpr ui::Color kSentText = ui::Color::rgb(0.41015625, 0.45703125, 0.5, 1);
// Searched for in the already translated sentence, so a translation without these exact words
// simply shows no highlight.
constexpr const char* kSentHighlight = "An OTP";

std::string L(const std::string& key) {
    return fnd::Bundle::main()->localizedString(key);
}

// Length is counted in UTF-16 units, not bytes: a text of 119 units gets size 14, one of 120 gets
// 12.
double sizeByLength(const std::string& text) {
    return ui::AttributedString::utf16Length(text) < kLongMessageLength ? 14 : 12;
}

ui::AttributedString styled(const std::string& text, ui::Color colour, double size) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::SFUITextRegularFontWithSize(size);
    attributes.foregroundColor = colour;
    return ui::AttributedString(text, attributes);
}

ui::AttributedString normalMessage(const std::string& text) {
    return styled(text, ui::Color::deviceWhite(0.99609375, 1), 14);
}

ui::AttributedString errorMessage(const std::string& text) {
    return styled(text, kErrorText, sizeByLength(text));
}

ui::AttributedString dimmed(const std::string& text) {
    return styled(text, ui::Color::deviceWhite(0.99609375, 0.3), sizeByLength(text));
}

// The search gives a byte offset while attribute ranges count UTF-16 units, so the text before the
// match is measured again. With "é An OTP" the match is at byte 3 but at unit 2; using 3 would
// shift the highlight by one character.
ui::AttributedString sentMessage(const std::string& text) {
    ui::AttributedString message = styled(text, kSentText, sizeByLength(text));
    const size_t at = text.find(kSentHighlight);
    if (at != std::string::npos) {
        ui::TextAttributes highlight;
        highlight.foregroundColor = ui::Color::deviceWhite(0.8671875, 1);
        const size_t location = ui::AttributedString::utf16Length(std::string_view(text).substr(0, at));
        message.addAttributes(highlight, {location, ui::AttributedString::utf16Length(kSentHighlight)});
    }
    return message;
}

// Gives every button it styles the Return key and the same fill with and without hover. Where two
// buttons share a screen, the caller has to take Return away from one of them afterwards, as
// showVerificationView() does for the resend button.
void styleButton(OVStrokeButton& button, const std::string& titleKey) {
    button.setTitle(L(titleKey));
    button.setKeyEquivalent("\r");
    button.setFillColor(kButtonFill);
    button.setHoverColor(kButtonFill);
    button.setUseFillButton(true);
    button.setButtonRadius(15);
}

void styleField(OVTextLineField& field, const std::string& placeholderKey) {
    field.setEditable(true);
    field.setTextColor(kFieldText);
    field.setBaseLineColor(kFieldLine);
    field.setPlaceholderAttributedString(styled(L(placeholderKey), ui::Color::deviceWhite(0.99609375, 0.5), 14));
}

// The caller's outlets to labels are weak, so the parent view is what keeps the label alive once
// the local pointers are gone.
std::shared_ptr<ui::TextField> addLabel(ui::View& parent, ui::Rect frame) {
    auto label = ui::TextField::wrappingLabelWithString("");
    label->setFrame(frame);
    label->setAlignment(ui::TextAlignment::Center);
    label->setEditable(false);
    label->setSelectable(false);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<OVTextLineField> addField(ui::View& parent, ui::Rect frame, ui::Window& window) {
    auto field = std::make_shared<OVTextLineField>(frame);
    field->setBordered(false);
    field->setDrawsBackground(false);
    // A click on a line field only sends its action: the click is what gives it the keyboard here.
    std::weak_ptr<OVTextLineField> weakField = field;
    // The field owns this action, so a strong pointer to the field would make a cycle and one to
    // the window would tie the window to its own content. With weak ones a click after either is
    // gone does nothing, and a disabled field doesn't take the keyboard.
    std::weak_ptr<ui::Window> weakWindow = window.weak_from_this();
    field->setAction(ui::Action::block("focusField:", [weakField, weakWindow](ui::ActionTarget*) {
        auto target = weakField.lock();
        auto shown = weakWindow.lock();
        if (target && shown && target->isEnabled()) {
            shown->makeFirstResponder(target.get());
        }
    }));
    parent.addSubview(field);
    return field;
}

std::shared_ptr<OVStrokeButton> addButton(ui::View& parent, ui::Rect frame, OVFBOTPLoginUIController& owner,
                                          ui::Action action) {
    auto button = std::make_shared<OVStrokeButton>(frame);
    button->setTarget(&owner);
    button->setAction(std::move(action));
    parent.addSubview(button);
    return button;
}

// The spinner covers its whole screen; its picture turns in the middle with the text under it.
std::shared_ptr<OVInDeterminateCircularProgress> addSpinner(ui::View& screen, std::shared_ptr<ui::TextField>& label) {
    // Called after the screen's other controls are added, so the overlay lies on top of them. It
    // starts hidden and is shown by startProgress().
    auto spinner = std::make_shared<OVInDeterminateCircularProgress>(screen.bounds());
    constexpr double kSide = 40;
    // On a 420 by 210 screen the picture sits at x 190, y 100 and reaches up to 140; the label
    // starts at y 60 and ends at 84, which leaves a gap of 16 between them.
    auto picture =
        std::make_shared<ui::ImageView>(ui::Rect((kWidth - kSide) / 2, (kScreenHeight - kSide) / 2 + 15, kSide, kSide));
    picture->setImage(ui::Image::named("progress_spinner"));
    spinner->addSubview(picture);
    spinner->setProgressImageView(picture);
    label = addLabel(*spinner, {20, (kScreenHeight - kSide) / 2 - 25, kWidth - 40, 24});
    spinner->setHidden(true);
    screen.addSubview(spinner);
    return spinner;
}

// Stands in for a layout file: it creates the views, wires the actions and fills the owner's
// outlets. A target of another type gives false, which makes the load fail before anything is
// built.
bool buildSheet(ui::ActionTarget& target) {
    auto* owner = dynamic_cast<OVFBOTPLoginUIController*>(&target);
    if (!owner) {
        return false;
    }
    const double height = kTitleHeight + kScreenHeight;
    auto window = std::make_shared<OVFBCustomWindow>(ui::Rect(0, 0, kWidth, height), ui::Window::kBorderless);
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, height));
    window->setContentView(content);

    auto title = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, kScreenHeight, kWidth, kTitleHeight));
    content->addSubview(title);
    auto titleLabel = addLabel(*title, {50, 10, kWidth - 100, 24});
    auto close = std::make_shared<ui::Button>(ui::Rect(kWidth - 36, 10, 24, 24));
    close->setBordered(false);
    close->setTitle("\u2715");
    close->setTarget(owner);
    close->setAction(ui::Action("closeOTPVerification:", &OVFBOTPLoginUIController::closeOTPVerification));
    title->addSubview(close);
    auto holder = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kScreenHeight));
    content->addSubview(holder);

    // Neither screen is put into the holder here; showGenerationView() and showVerificationView()
    // do that. Until then a screen has no parent, so the owner's strong pointers to both are what
    // keep them and their controls alive.
    auto first = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kScreenHeight));
    auto message = addLabel(*first, {30, 135, kWidth - 60, 50});
    auto email = addField(*first, {40, 95, kWidth - 80, 26}, *window);
    auto send = addButton(*first, {(kWidth - 160) / 2, 30, 160, 32}, *owner,
                          ui::Action("generateOTP:", &OVFBOTPLoginUIController::generateOTP));
    std::shared_ptr<ui::TextField> sendLabel;
    auto sendSpinner = addSpinner(*first, sendLabel);

    auto second = std::make_shared<OVCustomBackgroundView>(ui::Rect(0, 0, kWidth, kScreenHeight));
    auto sentMessageField = addLabel(*second, {30, 135, kWidth - 60, 50});
    auto code = addField(*second, {40, 95, kWidth - 80, 26}, *window);
    auto verify =
        addButton(*second, {50, 30, 150, 32}, *owner, ui::Action("verifyOTP:", &OVFBOTPLoginUIController::verifyOTP));
    // The two buttons span 50 to 200 and 220 to 370, so the pair is centred with a gap of 20.
    auto resend = addButton(*second, {kWidth - 200, 30, 150, 32}, *owner,
                            ui::Action("resendOTP:", &OVFBOTPLoginUIController::resendOTP));
    std::shared_ptr<ui::TextField> resendLabel;
    auto resendSpinner = addSpinner(*second, resendLabel);

    // Outlets are assigned last, while the local pointers still hold everything. Most are weak and
    // depend on the view tree; the window, the two screens and the first spinner are held
    // strongly.
    owner->titleContainer = title;
    owner->titleLabel = titleLabel;
    owner->containerView = holder;
    owner->closeButton = close;
    owner->otpGenerationView = first;
    owner->messageField = message;
    owner->emailField = email;
    owner->generateOTPButton = send;
    owner->generationProgressView = sendSpinner;
    owner->generationProgressLabel = sendLabel;
    owner->otpVerificationView = second;
    owner->otpField = code;
    owner->verifyButton = verify;
    owner->resendOTPButton = resend;
    owner->otpVerifyMessage = sentMessageField;
    owner->resendProgressView = resendSpinner;
    owner->resendProgressLabel = resendLabel;
    owner->otpWindow = window;
    return true;
}

// Runs during static initialization, so the builder is already known under its name when make()
// asks for it in normal running.
bool registered = [] {
    ui::Nib::registerNib(OVFBOTPLoginUIController::kNibName, &buildSheet);
    return true;
}();

// Outlets can be empty or expired, for instance when the layout failed to load; these helpers then
// do nothing, so callers needn't check.
template <typename T> void setEnabled(const std::weak_ptr<T>& control, bool enabled) {
    if (auto shown = control.lock()) {
        shown->setEnabled(enabled);
    }
}

template <typename T> void setHidden(const std::weak_ptr<T>& view, bool hidden) {
    if (auto shown = view.lock()) {
        shown->setHidden(hidden);
    }
}

void setMessage(const std::weak_ptr<ui::TextField>& field, const ui::AttributedString& text) {
    if (auto shown = field.lock()) {
        shown->setAttributedStringValue(text);
    }
}

// Rebuilds the line from its plain text, which drops the colours it had: a red error or a
// highlighted sentence turns uniformly faint while a request runs, and the answer then replaces
// it.
void dim(const std::weak_ptr<ui::TextField>& field) {
    if (auto shown = field.lock()) {
        shown->setAttributedStringValue(dimmed(shown->stringValue()));
    }
}

} // namespace

// The gate is one shared object used through a plain pointer, while each call of the factory makes
// a new client.
OVFBOTPLoginUIController::Links OVFBOTPLoginUIController::standardLinks() {
    return Links{&OVAPIPrevalidationService::shared(), [] { return OVProfileController::make(); }};
}

// Loading is a second step because weak_from_this() yields nothing until a shared pointer owns the
// object, and the load hands out such weak pointers. The load's result isn't returned: a failure
// shows as a null `otpWindow`, which validateFacebookLoginWithParentWindow() turns into an
// immediate end.
std::shared_ptr<OVFBOTPLoginUIController> OVFBOTPLoginUIController::make(Links links) {
    std::shared_ptr<OVFBOTPLoginUIController> controller(new OVFBOTPLoginUIController(std::move(links)));
    controller->loadWindowFromNib();
    return controller;
}

// Reading the flag ties the registration above to the class that needs it.
OVFBOTPLoginUIController::OVFBOTPLoginUIController(Links links) : links_(std::move(links)) {
    (void)registered;
}

// The fields hold the delegate as a plain pointer and may outlive the controller if something else
// keeps the window, so it is cleared, but only where it still points here.
OVFBOTPLoginUIController::~OVFBOTPLoginUIController() {
    for (const auto& field : {emailField.lock(), otpField.lock()}) {
        if (field && field->delegate() == this) {
            field->setDelegate(nullptr);
        }
    }
    emailObservation_.reset();
    otpObservation_.reset();
    sheet_.reset();
}

bool OVFBOTPLoginUIController::loadWindowFromNib() {
    if (!ui::Nib::loadNibNamed(kNibName, *this) || !otpWindow) {
        return false;
    }
    // The code sender gets the same gate and client factory as the account check. The controller
    // owns the sender and the sender refers back weakly, so there is no ownership cycle.
    otpLoginHandler_ = std::make_shared<OVFBEmailOTPLogin>(OVFBEmailOTPLogin::Links{links_.gate, links_.makeClient});
    otpLoginHandler_->delegate = weak_from_this();
    setMessage(titleLabel, normalMessage(L("Login")));
    for (const auto& strip : {titleContainer.lock(), containerView.lock()}) {
        if (strip) {
            strip->setBackgroundColor(kBackground);
            strip->setNeedsDisplay(true);
        }
    }
    showGenerationView();
    for (const auto& field : {emailField.lock(), otpField.lock()}) {
        if (field) {
            field->setDelegate(this);
        }
    }

    // The controller keeps the observations, so the callbacks hold it weakly; a strong pointer
    // would keep it alive through its own observers and the destructor would not run.
    std::weak_ptr<OVFBOTPLoginUIController> weak = weak_from_this();
    auto& centre = fnd::NotificationCenter::defaultCenter();
    emailObservation_ = centre.addObserver(ui::Control::kTextDidChangeNotification, emailField.lock().get(), nullptr,
                                           [weak](const fnd::NotificationCenter::Notification& note) {
                                               if (auto self = weak.lock()) {
                                                   self->emailFieldTextDidChange(note);
                                               }
                                           });
    otpObservation_ = centre.addObserver(ui::Control::kTextDidChangeNotification, otpField.lock().get(), nullptr,
                                         [weak](const fnd::NotificationCenter::Notification& note) {
                                             if (auto self = weak.lock()) {
                                                 self->otpFieldTextDidChange(note);
                                             }
                                         });
    return true;
}

// Sending starts disabled because the address is still empty; emailFieldTextDidChange() enables it
// once the text passes validateEmail().
void OVFBOTPLoginUIController::showGenerationView() {
    auto holder = containerView.lock();
    if (holder && otpGenerationView) {
        otpGenerationView->setFrame(holder->bounds());
        holder->addSubview(otpGenerationView);
        otpGenerationView->setBackgroundColor(kBackground);
        otpGenerationView->setNeedsDisplay(true);
    }
    if (auto send = generateOTPButton.lock()) {
        styleButton(*send, "Send Code");
        send->setEnabled(false);
    }
    if (auto email = emailField.lock()) {
        styleField(*email, "Enter your Email");
    }
    setMessage(messageField, normalMessage(L("Enter your Email ID to send OTP")));
    if (generationProgressView) {
        generationProgressView->setHidden(true);
    }
}

// The view tree is the only record of the current screen. didSendOTP() uses it to tell a first
// code from a resend, and showSendFailure() to pick the line that shows the error, so moving the
// view elsewhere changes both.
bool OVFBOTPLoginUIController::isVerificationViewShown() const {
    return otpVerificationView && otpVerificationView->superview() != nullptr;
}

// Serves the first code, where it swaps the screens, and each resend, where the screen stays and
// is reset. The shared part below must come after stopProgress(), which enables all the controls:
// here Verify has to end up disabled, as the code field is empty, and the resend button disabled
// and hidden.
void OVFBOTPLoginUIController::showVerificationView() {
    if (!isVerificationViewShown()) {
        if (otpGenerationView) {
            otpGenerationView->removeFromSuperview();
        }
        if (auto holder = containerView.lock(); holder && otpVerificationView) {
            otpVerificationView->setFrame(holder->bounds());
            holder->addSubview(otpVerificationView);
        }
    } else {
        // A resend came through: the earlier entry belongs to a code that no longer counts.
        if (auto spinner = resendProgressView.lock()) {
            stopProgress(*spinner);
        }
        if (auto code = otpField.lock()) {
            code->setStringValue("");
        }
    }
    setHidden(resendProgressView, true);
    otpVerificationView->setBackgroundColor(kBackground);
    otpVerificationView->setNeedsDisplay(true);
    if (auto code = otpField.lock()) {
        styleField(*code, "Enter Code");
        code->setEnabled(true);
    }
    setMessage(otpVerifyMessage,
               sentMessage(fnd::LocalizedFormat::format(L("An OTP is sent to %@"), {fnd::Value(emailID_)})));
    setHidden(otpVerifyMessage, false);
    if (auto resend = resendOTPButton.lock()) {
        styleButton(*resend, "Resend Code");
        // styleButton() has just given this button Return, which on this screen belongs to Verify.
        resend->setKeyEquivalent("");
        resend->setEnabled(false);
        // The resend button comes back only when something has gone wrong: a refused entry, the
        // entry limit, a failed check or a failed resend.
        resend->setHidden(true);
    }
    if (auto verify = verifyButton.lock()) {
        styleButton(*verify, "Verify");
        verify->setEnabled(false);
        verify->setHidden(false);
    }
    // Done last, when the field is enabled and its screen is in the window.
    if (auto code = otpField.lock(); code && otpWindow) {
        otpWindow->makeFirstResponder(code.get());
    }
}

void OVFBOTPLoginUIController::startProgress(OVInDeterminateCircularProgress& progress) {
    progress.setHidden(false);
    progress.setWantsLayer(true);
    // The layer is asked for just above, but the pointer is still checked; without a layer the
    // spinner runs with no dark overlay.
    if (ui::Layer* layer = progress.layer()) {
        layer->setBackgroundColor(kSpinnerOverlay);
    }
    progress.startAnimation();
}

// Ends the animation, hides the spinner and enables the controls of the screen it belongs to, told
// apart by comparing addresses: the first spinner frees the address field and its button, any
// other one the code field, Verify and resend. The enabling is unconditional, so a caller that
// wants a control disabled must do so after this call.
void OVFBOTPLoginUIController::stopProgress(OVInDeterminateCircularProgress& progress) {
    if (auto picture = progress.progressImageView()) {
        if (ui::Layer* layer = picture->layer()) {
            layer->removeAnimationForKey(OVInDeterminateCircularProgress::kAnimationKey);
        }
    }
    progress.stopAnimation();
    progress.setHidden(true);
    if (&progress == generationProgressView.get()) {
        setEnabled(generateOTPButton, true);
        setEnabled(emailField, true);
    } else {
        setEnabled(otpField, true);
        setEnabled(verifyButton, true);
        setEnabled(resendOTPButton, true);
    }
}

// When there is no window the completion runs inside this call, before it returns, with status
// false. Otherwise creating the presentation puts the sheet up, and the address field gets the
// keyboard after that.
void OVFBOTPLoginUIController::validateFacebookLoginWithParentWindow(ui::Window& parent,
                                                                     RegisterCallback registerCallback,
                                                                     Completion completion) {
    registerCallback_ = std::move(registerCallback);
    completion_ = std::move(completion);
    if (!otpWindow) {
        // Without its layout there is no sheet to wait on: the opener hears the end at once.
        finish();
        return;
    }
    otpWindow->center();
    sheet_ = std::make_unique<ui::ModalPresentation>(otpWindow, ui::ModalPresentation::Style::Sheet, &parent);
    if (auto email = emailField.lock()) {
        otpWindow->makeFirstResponder(email.get());
    }
}

void OVFBOTPLoginUIController::emailFieldTextDidChange(const fnd::NotificationCenter::Notification&) {
    auto email = emailField.lock();
    setEnabled(generateOTPButton, email && validateEmail(email->stringValue()));
}

// Verify needs at least six bytes: "12345" leaves it disabled, "123456" enables it. verifyOTP()
// repeats the same limit, so the two must change together.
void OVFBOTPLoginUIController::otpFieldTextDidChange(const fnd::NotificationCenter::Notification&) {
    auto code = otpField.lock();
    setEnabled(verifyButton, code && code->stringValue().size() > 5);
}

// Return is reported as handled for both fields even when their button is disabled or hidden, so
// it then does nothing at all instead of falling through to the default handling. Other commands
// and other controls are left to the field.
bool OVFBOTPLoginUIController::controlTextViewDoCommandBySelector(ui::Control& control, ui::TextView&,
                                                                  std::string_view command) {
    if (command != "insertNewline:") {
        return false;
    }
    std::shared_ptr<OVStrokeButton> button;
    if (&control == emailField.lock().get()) {
        button = generateOTPButton.lock();
    } else if (&control == otpField.lock().get()) {
        button = verifyButton.lock();
    }
    if (button && button->isEnabled() && !button->isHidden()) {
        button->performClick(nullptr);
    }
    return button != nullptr;
}

// Checks its input again, because it can be reached without the button's enabled state being
// consulted. The address field stays disabled until an answer comes, so the address can't change
// between the account check and the send.
void OVFBOTPLoginUIController::generateOTP(ui::Button*) {
    auto email = emailField.lock();
    if (finished_ || !email || !validateEmail(email->stringValue()) || !generationProgressView) {
        return;
    }
    const std::string address = email->stringValue();
    setEnabled(generateOTPButton, false);
    email->setEnabled(false);
    dim(messageField);
    startProgress(*generationProgressView);
    setMessage(generationProgressLabel, normalMessage(L("Checking account status")));

    // Both callbacks hold the controller weakly and also test `finished_`: it may be gone, or
    // still alive after the sheet was closed, and in either case the answer is ignored.
    std::weak_ptr<OVFBOTPLoginUIController> weak = weak_from_this();
    links_.gate->handleAPIPrevalidationWithErrorHandler(
        nullptr,
        [weak, address](bool success, const std::optional<std::string>& token, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self || self->finished_) {
                return;
            }
            // Success without a token counts as a failure too. A network error gets its own
            // message; any other error shows its code, and a failure without an error shows the
            // factory's token code.
            if (!success || !token) {
                if (error && error->domain() == net::kUrlErrorDomain) {
                    self->didFailOTPGenerationForNetwork();
                } else {
                    self->didFailOTPGeneration(error ? error->code() : LTAPIFactory::tokenGenerationErrorCode());
                }
                return;
            }
            // Kept in a member so that the client lives until its answer arrives; the answer or
            // finish() lets it go.
            self->profileController_ = self->links_.makeClient();
            self->profileController_->checkAccountStateWithEmailId(
                address, LTAPIInfo::generateAPIInfo(*token),
                [weak](std::optional<fnd::Error> error, bool accountExists, bool, int64_t loginType) {
                    auto self = weak.lock();
                    if (!self || self->finished_) {
                        return;
                    }
                    self->profileController_.reset();
                    if (error && error->domain() == net::kUrlErrorDomain) {
                        self->didFailOTPGenerationForNetwork();
                        return;
                    }
                    // Any error other than a network one is passed on as "no account", so the
                    // screen shows the message for an address without an account.
                    self->accountStateAnswered(!error && accountExists, loginType);
                });
        });
}

// Only an existing account of the Facebook type goes on to the send; the spinner keeps running
// with new text until didSendOTP() or showSendFailure() stops it. Otherwise the spinner stops here
// and the message depends on the type: an existing Google account gets the Google text, any other
// existing type the general one, and a missing account the first key.
void OVFBOTPLoginUIController::accountStateAnswered(bool accountExists, int64_t loginType) {
    if (accountExists && loginType == OVProfileController::kLoginTypeFacebook) {
        setMessage(generationProgressLabel, normalMessage(L("Sending OTP")));
        if (auto email = emailField.lock()) {
            // Remembered for the resend and for the sentence on the second screen, as the first
            // screen is gone by then.
            emailID_ = email->stringValue();
        }
        otpLoginHandler_->sendOTP(emailID_);
        return;
    }
    stopProgress(*generationProgressView);
    std::string key = "Facebook OTP Non-Existant Account Error Message";
    if (accountExists && loginType == OVProfileController::kLoginTypeGoogle) {
        key = "Facebook OTP Google Account Type Message";
    } else if (accountExists) {
        key = "Facebook OTP Lumentide Account Type Message";
    }
    setMessage(messageField, errorMessage(L(key)));
}

void OVFBOTPLoginUIController::showSendFailure(const std::string& message) {
    if (isVerificationViewShown()) {
        // A failed resend: the second screen says so and stays usable, so the user can try again or close.
        if (auto spinner = resendProgressView.lock()) {
            stopProgress(*spinner);
        }
        setHidden(resendOTPButton, false);
        setHidden(otpVerifyMessage, false);
        setMessage(otpVerifyMessage, errorMessage(message));
        return;
    }
    if (generationProgressView) {
        stopProgress(*generationProgressView);
    }
    setMessage(messageField, errorMessage(message));
}

// Answers both the first send and a resend. Only the first spinner is stopped here; the resend
// spinner is stopped inside showVerificationView(), which also clears the old entry.
void OVFBOTPLoginUIController::didSendOTP() {
    if (finished_) {
        return;
    }
    if (!isVerificationViewShown() && generationProgressView) {
        stopProgress(*generationProgressView);
    }
    showVerificationView();
}

void OVFBOTPLoginUIController::didFailOTPGeneration(int64_t errorCode) {
    if (finished_) {
        return;
    }
    showSendFailure(fnd::LocalizedFormat::format(L("Facebook OTP Generation Error Message wtih errorCode"),
                                                 {fnd::Value(errorCode)}));
}

void OVFBOTPLoginUIController::didFailOTPGenerationForNetwork() {
    if (finished_) {
        return;
    }
    showSendFailure(L("Facebook OTP Network Error Message"));
}

// Leaves the code field and Verify disabled, without a spinner. The delegate answer then decides:
// a wrong entry or a retryable failure enables them again, the entry limit or an expired code
// keeps them off, and success ends the sheet.
void OVFBOTPLoginUIController::verifyOTP(ui::Button*) {
    auto code = otpField.lock();
    if (finished_ || !code || code->stringValue().size() <= 5) {
        return;
    }
    dim(otpVerifyMessage);
    // One check at a time: the server counts every entry it is sent.
    code->setEnabled(false);
    setEnabled(verifyButton, false);
    otpLoginHandler_->verifyOTP(code->stringValue());
}

// The entry stays in the field so that it can be corrected. The message shows the tries left, the
// limit minus `attempts`, so a first wrong entry with `attempts` 1 shows one less than the limit.
void OVFBOTPLoginUIController::didEnterWrongOTP(int64_t attempts) {
    if (finished_) {
        return;
    }
    setEnabled(otpField, true);
    setEnabled(verifyButton, true);
    setHidden(otpVerifyMessage, false);
    setEnabled(resendOTPButton, true);
    setHidden(resendOTPButton, false);
    setMessage(otpVerifyMessage, errorMessage(fnd::LocalizedFormat::format(
                                     L("Facebook Wrong OTP Error Message"),
                                     {fnd::Value(OVFBEmailOTPLogin::kWrongEntryLimit - attempts)})));
}

// The code field and Verify are switched off, which leaves asking for a new code or closing; a
// successful resend enables the field again through showVerificationView().
void OVFBOTPLoginUIController::didReachWrongOTPLimit() {
    if (finished_) {
        return;
    }
    setHidden(otpVerifyMessage, false);
    setEnabled(otpField, false);
    setEnabled(verifyButton, false);
    setEnabled(resendOTPButton, true);
    setHidden(resendOTPButton, false);
    setMessage(otpVerifyMessage, errorMessage(L("Facebook Wrong OTP Max Limit Error Message")));
}

// The order matters to the opener: its register callback runs while the sheet is still up, and the
// completion after it has gone. The result fields are set before finish(), which passes them on as
// they stand.
void OVFBOTPLoginUIController::didVerifyOTP(const std::shared_ptr<LTUserAccount>& account) {
    if (finished_) {
        return;
    }
    if (registerCallback_) {
        registerCallback_();
    }
    endSheet();
    status_ = true;
    account_ = account;
    error_.reset();
    finish();
}

void OVFBOTPLoginUIController::didFailOTPVerification(const fnd::Error& error) {
    if (finished_) {
        return;
    }
    setHidden(otpVerifyMessage, false);
    setEnabled(resendOTPButton, true);
    setHidden(resendOTPButton, false);
    // Domain and code are compared together, since the same number in another domain would mean a
    // different error.
    if (error.domain() == OVFBEmailOTPLogin::kErrorDomain && error.code() == OVFBEmailOTPLogin::kCodeExpiredErrorCode) {
        // Only a new code can be checked now.
        setEnabled(otpField, false);
        setEnabled(verifyButton, false);
        setMessage(otpVerifyMessage, errorMessage(L("Facebook OTP Expired Error Message")));
        return;
    }
    // Other failures leave the entry in place and usable, so the same code can be sent again.
    setEnabled(otpField, true);
    setEnabled(verifyButton, true);
    setMessage(otpVerifyMessage,
               errorMessage(L(error.domain() == net::kUrlErrorDomain ? "Facebook OTP Network Error Message"
                                                                     : "Facebook OTP Verification Error Message")));
}

// Goes straight to the code sender without repeating the account check, so it relies on the
// address stored when that check passed; while it is empty nothing happens. The controls disabled
// here are enabled again by stopProgress() when the send is answered.
void OVFBOTPLoginUIController::resendOTP(ui::Button*) {
    auto spinner = resendProgressView.lock();
    if (finished_ || !spinner || emailID_.empty()) {
        return;
    }
    dim(otpVerifyMessage);
    setEnabled(otpField, false);
    setEnabled(verifyButton, false);
    setEnabled(resendOTPButton, false);
    startProgress(*spinner);
    setMessage(resendProgressLabel, normalMessage(L("Sending OTP")));
    otpLoginHandler_->sendOTP(emailID_);
}

// Works at any moment, even during a request, whose answer is then ignored. The sheet is taken
// down first, so it is off its parent when the completion runs.
void OVFBOTPLoginUIController::closeOTPVerification(ui::Button*) {
    endSheet();
    finish();
}

void OVFBOTPLoginUIController::endSheet() {
    // The presentation takes the sheet off its parent and orders it out.
    sheet_.reset();
}

// The single way out, and it takes effect once: the flag is set before the completion runs, so a
// close triggered from inside the completion returns at once.
void OVFBOTPLoginUIController::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    profileController_.reset();
    if (otpLoginHandler_) {
        // Cuts the sender's way back, so answers still under way don't reach this controller.
        otpLoginHandler_->delegate.reset();
    }
    // The callbacks leave the members before the call, which frees whatever they captured, even
    // the controller itself, and leaves them empty for certain, as a moved-from function need not
    // be. The completion may drop the last pointer to the controller, so nothing may touch a
    // member after it.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    registerCallback_ = nullptr;
    if (completion) {
        completion(status_, account_, error_);
    }
}
