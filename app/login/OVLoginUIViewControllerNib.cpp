// The login window's two interfaces, built in code: the controller's view with every screen ("OVLoginUIViewController")
// and the window with its container ("OVStoreLoginWindow"). Texts and styles are set afterwards by setUpView, so
// the builders only place views and wire actions.
#include "app/login/OVLoginUIViewController.h"

#include "app/controls/OVChildWindow.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/controls/OVHoverImageButton.h"
#include "app/controls/OVImageStrokeButton.h"
#include "app/controls/OVLoginViewHoverButton.h"
#include "app/controls/OVSecureTextField.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/login/OVLoginStageView.h"
#include "app/login/OVLoginUIViewControllerStyle.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

using Controller = OVLoginUIViewController;

// The window builder uses the same width and height, so the controller's view and the window's
// container match in size.
constexpr double kViewWidth = 720;
constexpr double kViewHeight = 440;
// The strip with the close and back buttons. The line under it takes the row at 44, so the content
// starts at 45.
constexpr double kTitleBarHeight = 44;
constexpr double kLeftPaneWidth = 260;
// 720 - 260 - 1 = 459, the 1 being the width of the vertical line. In the same way the height
// comes to 440 - 44 - 1 = 395, the 1 being the line under the title bar.
constexpr double kStageWidth = kViewWidth - kLeftPaneWidth - 1;
constexpr double kStageHeight = kViewHeight - kTitleBarHeight - 1;
constexpr double kMargin = 40;
// 459 - 2 * 40 = 379, the width of a full row on a screen.
constexpr double kAreaWidth = kStageWidth - 2 * kMargin;
// A status line pushes the area beneath it down by this much.
constexpr double kStatusRoom = 36;

// Reaches ActionTarget by way of ViewController, so the buttons made here get the same target
// pointer.
ui::ActionTarget* targetOf(Controller& controller) {
    return static_cast<ui::ViewController*>(&controller);
}

// Labels start empty, without background or border. Pass wrapping for text that may need more than
// one line, and give the frame the height for it, since nothing here makes the label grow.
std::shared_ptr<ui::TextField> makeLabel(ui::View& parent, const ui::Rect& frame, bool wrapping = false) {
    auto label = wrapping ? ui::TextField::wrappingLabelWithString("") : ui::TextField::labelWithString("");
    label->setFrame(frame);
    label->setDrawsBackground(false);
    label->setBordered(false);
    label->setBezeled(false);
    label->setSelectable(false);
    parent.addSubview(label);
    return label;
}

// Wraps, because an error text with its domain and code can be long, and starts hidden until
// handleError or showSuccessMessage has put text in it. While hidden it can share its space with
// the area beneath, which moves down before the line appears.
std::shared_ptr<ui::TextField> makeStatusField(ui::View& parent, const ui::Rect& frame) {
    auto field = makeLabel(parent, frame, true);
    field->setHidden(true);
    return field;
}

// One maker for plain and secure fields, so both look alike and report to the controller as their
// delegate. The field draws its own fill, which is why the background is turned on here while
// makeLabel turns it off.
template <typename Field>
std::shared_ptr<Field> makeInput(Controller& controller, ui::View& parent, const ui::Rect& frame) {
    auto field = std::make_shared<Field>(frame);
    field->setEditable(true);
    field->setSelectable(true);
    field->setBordered(false);
    field->setBezeled(false);
    field->setDrawsBackground(true);
    field->setBackgroundColor(login_style::kFieldFill);
    field->setUsesSingleLineMode(true);
    field->setTextColor(ui::Color::whiteColor());
    field->setDelegate(&controller);
    parent.addSubview(field);
    return field;
}

// ButtonType decides the kind of button; target and action are wired the same way for each. The
// action is moved into the button, so a caller that passes a variable must not use it afterwards.
template <typename ButtonType>
std::shared_ptr<ButtonType> makeButton(Controller& controller, ui::View& parent, const ui::Rect& frame,
                                       ui::Action action) {
    auto button = std::make_shared<ButtonType>(frame);
    button->setBordered(false);
    button->setTarget(targetOf(controller));
    button->setAction(std::move(action));
    parent.addSubview(button);
    return button;
}

// The view gets no parent here. Each builder stores it in the controller at its end, which keeps
// it alive and lets stageEntry find it. The mask lets it follow the size of the view it is later
// put in.
std::shared_ptr<OVLoginStageView> makeStageView() {
    auto view = std::make_shared<OVLoginStageView>(ui::Rect{0, 0, kStageWidth, kStageHeight});
    view->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    return view;
}

// An area of a screen that a status line above it pushes down: its top follows the default constraint, or the
// status one while a message shows.
struct Area {
    std::shared_ptr<OVLoginStageView> view;
    std::shared_ptr<ui::LayoutConstraint> defaultConstraint;
    // Must not be active together with defaultConstraint, as the two fix the same top edge at
    // different places.
    std::shared_ptr<ui::LayoutConstraint> statusConstraint;
};

// The top is measured from the stage's top edge. Children are placed by frames in the area's own
// coordinates, so they move along with it and need no constraints. For a top of 64 the default
// constraint holds the edge at 64 and the status one at 64 + 36 = 100.
Area makeArea(ui::View& stage, double top, double height) {
    Area area;
    area.view = std::make_shared<OVLoginStageView>(ui::Rect{kMargin, top, kAreaWidth, height});
    // Otherwise the frame would be turned into constraints of its own, which would clash with the
    // ones below and keep the area from moving.
    area.view->setTranslatesAutoresizingMaskIntoConstraints(false);
    stage.addSubview(area.view);
    area.defaultConstraint = area.view->topAnchor().constraintEqualToAnchor(stage.topAnchor(), top);
    area.statusConstraint = area.view->topAnchor().constraintEqualToAnchor(stage.topAnchor(), top + kStatusRoom);
    // Activated after addSubview, because a constraint between two views needs them in one
    // hierarchy. statusConstraint is not in the list, so the area starts in its place without a
    // message.
    ui::LayoutConstraint::activateConstraints({
        area.view->leadingAnchor().constraintEqualToAnchor(stage.leadingAnchor(), kMargin),
        area.view->widthAnchor().constraintEqualToConstant(kAreaWidth),
        area.view->heightAnchor().constraintEqualToConstant(height),
        area.defaultConstraint,
    });
    return area;
}

// Ends at 24 + 28 = 52, above the rest of a screen, which begins at 60 at the earliest.
std::shared_ptr<ui::TextField> makeHeading(ui::View& stage) {
    return makeLabel(stage, {kMargin, 24, kAreaWidth, 28});
}

void buildInitialScreen(Controller& c) {
    auto stage = makeStageView();
    c.checkEmailScreenHeading = makeHeading(*stage);
    // Its 60 to 96 overlaps the main area at rest, which begins at 64. Once the area is pushed to
    // 100 the line stands free.
    c.initialViewStatusField = makeStatusField(*stage, {kMargin, 60, kAreaWidth, 36});
    // Pushed down, this area runs from 100 to 184 and so stays above the social status line at
    // 186. Both areas can therefore show a message at once.
    Area main = makeArea(*stage, 64, 84);
    c.initialEmailField = makeInput<OVTextLineField>(c, *main.view, {0, 0, kAreaWidth, 28});
    c.initialContinueButton =
        makeButton<OVStrokeButton>(c, *main.view, {kAreaWidth - 120, 48, 120, 26},
                                   ui::Action("checkAccountStatusAction:", &Controller::checkAccountStatusAction));
    // stageEntry finds the constraints through these members; without them the area would stay put
    // under a message.
    c.initialScreenDefaultConstraint = main.defaultConstraint;
    c.initialScreenStatusConstraint = main.statusConstraint;
    c.initialViewSocialLoginStatusField = makeStatusField(*stage, {kMargin, 186, kAreaWidth, 28});
    // Moves independently of the main area, from 190 to 226. It then ends at 260, clear of the
    // sign-up button at 290.
    Area social = makeArea(*stage, 190, 34);
    // (379 - 16) / 2 = 181.5, so the second button begins at 197.5 and ends at the area's right
    // edge, 379.
    const double half = (kAreaWidth - 16) / 2;
    c.loginInitialViewFacebookButton = makeButton<OVImageStrokeButton>(
        c, *social.view, {0, 0, half, 30}, ui::Action("fbloginclicked:", &Controller::fbloginclicked));
    c.loginInitialViewGoogleButton =
        makeButton<OVImageStrokeButton>(c, *social.view, {half + 16, 0, half, 30},
                                        ui::Action("handleGoogleLoginAction:", &Controller::handleGoogleLoginAction));
    c.initialSocialDefaultConstraint = social.defaultConstraint;
    c.initialSocialStatusConstraint = social.statusConstraint;
    c.checkEmailScreenSignUpButton = makeButton<OVLoginViewHoverButton>(
        c, *stage, {kMargin, 290, kAreaWidth, 20},
        ui::Action("handleCheckEmailScreenSignUpAction:", &Controller::handleCheckEmailScreenSignUpAction));
    c.loginInitialView = stage;
}

// Has the geometry of buildInitialScreen without the sign-up button at the bottom, but its own
// fields, constraints and continue action. The social buttons call the same two handlers as there.
// A change to the shared layout has to be made in both builders.
void buildInitialSignupScreen(Controller& c) {
    auto stage = makeStageView();
    c.checkEmailSignupScreenHeading = makeHeading(*stage);
    c.initialSignupViewStatusField = makeStatusField(*stage, {kMargin, 60, kAreaWidth, 36});
    Area main = makeArea(*stage, 64, 84);
    c.initialSignupEmailField = makeInput<OVTextLineField>(c, *main.view, {0, 0, kAreaWidth, 28});
    c.initialSignupContinueButton = makeButton<OVStrokeButton>(
        c, *main.view, {kAreaWidth - 120, 48, 120, 26},
        ui::Action("checkSignupAccountStatusAction:", &Controller::checkSignupAccountStatusAction));
    c.initialSignupScreenDefaultConstraint = main.defaultConstraint;
    c.initialSignupScreenStatusConstraint = main.statusConstraint;
    c.initialSignupViewSocialLoginStatusField = makeStatusField(*stage, {kMargin, 186, kAreaWidth, 28});
    Area social = makeArea(*stage, 190, 34);
    const double half = (kAreaWidth - 16) / 2;
    c.loginInitialSignupViewFacebookButton = makeButton<OVImageStrokeButton>(
        c, *social.view, {0, 0, half, 30}, ui::Action("fbloginclicked:", &Controller::fbloginclicked));
    c.loginInitialSignupViewGoogleButton =
        makeButton<OVImageStrokeButton>(c, *social.view, {half + 16, 0, half, 30},
                                        ui::Action("handleGoogleLoginAction:", &Controller::handleGoogleLoginAction));
    c.initialSignupSocialDefaultConstraint = social.defaultConstraint;
    c.initialSignupSocialStatusConstraint = social.statusConstraint;
    c.loginSignupInitialView = stage;
}

void buildCreateAccountScreen(Controller& c) {
    auto stage = makeStageView();
    c.signupScreenHeading = makeHeading(*stage);
    c.createAccountStatusField = makeStatusField(*stage, {kMargin, 60, kAreaWidth, 36});
    // The four fields step by 38, from 0 to 114, and the button ends at 186. With the area pushed
    // to 100 its lower edge lies at 286, exactly where the social status line begins, so a further
    // row would mean moving everything below as well.
    Area main = makeArea(*stage, 64, 190);
    c.createAccountEmailField = makeInput<OVTextLineField>(c, *main.view, {0, 0, kAreaWidth, 26});
    // Lies at 27, one point beneath the field's lower edge at 26. It is a child of the area, so it
    // moves with the field.
    c.createAccountEmailFieldUnderline = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{0, 27, kAreaWidth, 1});
    main.view->addSubview(c.createAccountEmailFieldUnderline);
    c.createAccountUserNameField = makeInput<OVTextLineField>(c, *main.view, {0, 38, kAreaWidth, 26});
    c.createAccountPasswordField = makeInput<OVSecureTextField>(c, *main.view, {0, 76, kAreaWidth, 26});
    c.createAccountPasswordConfirmField = makeInput<OVSecureTextField>(c, *main.view, {0, 114, kAreaWidth, 26});
    c.createAccountButton =
        makeButton<OVStrokeButton>(c, *main.view, {0, 154, kAreaWidth, 32},
                                   ui::Action("handleCreateAccountAction:", &Controller::handleCreateAccountAction));
    c.createAccountScreenDefaultConstraint = main.defaultConstraint;
    c.createAccountScreenStatusConstraint = main.statusConstraint;
    c.createAccountSocialLoginStatusField = makeStatusField(*stage, {kMargin, 286, kAreaWidth, 28});
    // Pushed down it covers 326 to 364, which still fits the stage height of 395.
    Area social = makeArea(*stage, 290, 38);
    const double half = (kAreaWidth - 16) / 2;
    c.createAccountFacebookButton = makeButton<OVImageStrokeButton>(
        c, *social.view, {0, 0, half, 36}, ui::Action("fbloginclicked:", &Controller::fbloginclicked));
    c.createAccountGoogleButton =
        makeButton<OVImageStrokeButton>(c, *social.view, {half + 16, 0, half, 36},
                                        ui::Action("handleGoogleLoginAction:", &Controller::handleGoogleLoginAction));
    c.createAccountSocialLoginDefaultConstraint = social.defaultConstraint;
    c.createAccountSocialLoginStatusConstraint = social.statusConstraint;
    c.loginCreateAccountView = stage;
}

void buildAccountCallbackScreen(Controller& c) {
    auto stage = makeStageView();
    c.accountCallbackScreenHeading = makeHeading(*stage);
    c.callbackScreenDescriptionField = makeLabel(*stage, {kMargin, 64, kAreaWidth, 60}, true);
    c.callbackScreenResendDescriptionField = makeLabel(*stage, {kMargin, 134, kAreaWidth, 36}, true);
    c.resendEmailButton = makeButton<OVStrokeButton>(c, *stage, {kMargin, 176, 140, 26},
                                                     ui::Action("resendEmail:", &Controller::resendEmail));
    // Takes 212 to 240, between the resend button, which ends at 202, and the login text at 250.
    c.accountCallbackScreenStatusField = makeStatusField(*stage, {kMargin, 212, kAreaWidth, 28});
    // The gap under the resend button opens for a status line.
    auto spacer = std::make_shared<OVLoginStageView>(ui::Rect{kMargin, 206, kAreaWidth, 0});
    // As in makeArea, the frame must not become constraints, or its zero height would contradict a
    // constant of 20.
    spacer->setTranslatesAutoresizingMaskIntoConstraints(false);
    stage->addSubview(spacer);
    // Kept in the controller because its constant is changed later: willShowActiveStageStatus
    // takes it to 20 and discardStatus back to 0. It stays active throughout, unlike the pairs of
    // the other screens, where one constraint is switched for another.
    c.resendErrorBottomSpacing = spacer->heightAnchor().constraintEqualToConstant(0);
    ui::LayoutConstraint::activateConstraints({
        spacer->topAnchor().constraintEqualToAnchor(stage->topAnchor(), 206),
        spacer->leadingAnchor().constraintEqualToAnchor(stage->leadingAnchor(), kMargin),
        spacer->widthAnchor().constraintEqualToConstant(kAreaWidth),
        c.resendErrorBottomSpacing,
    });
    c.callbackScreenLoginDescriptionField = makeLabel(*stage, {kMargin, 250, kAreaWidth, 36}, true);
    c.callbackScreenLoginButton = makeButton<OVLoginViewHoverButton>(
        c, *stage, {kMargin, 290, 80, 20},
        ui::Action("handleCallbackScreenLoginAction:", &Controller::handleCallbackScreenLoginAction));
    // Starts at 140, 20 points after the login button, and is 279 wide, so it ends at 419 like the
    // full rows above it.
    c.continueInBrowserButton =
        makeButton<OVLoginViewHoverButton>(c, *stage, {kMargin + 100, 290, kAreaWidth - 100, 20},
                                           ui::Action("continueInBrowser:", &Controller::continueInBrowser));
    c.loginCreateAccountCallbackView = stage;
}

void buildLoginScreen(Controller& c) {
    auto stage = makeStageView();
    c.loginScreenHeading = makeHeading(*stage);
    c.loginScreenStatusField = makeStatusField(*stage, {kMargin, 60, kAreaWidth, 36});
    // Covers 64 to 314 at rest and 100 to 350 when pushed down, within the 395 of the stage.
    Area main = makeArea(*stage, 64, 250);
    c.loginScreenEmailField = makeInput<OVTextLineField>(c, *main.view, {0, 0, kAreaWidth, 26});
    // makeInput makes the field editable, so this has to come after it. The address can still be
    // selected but not typed over.
    c.loginScreenEmailField->setEditable(false);
    c.loginScreenEmailFieldUnderline = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{0, 27, kAreaWidth, 1});
    main.view->addSubview(c.loginScreenEmailFieldUnderline);
    c.loginScreenPasswordField = makeInput<OVSecureTextField>(c, *main.view, {0, 40, kAreaWidth, 26});
    c.forgotPasswordButton =
        makeButton<OVLoginViewHoverButton>(c, *main.view, {kAreaWidth - 140, 72, 140, 18},
                                           ui::Action("forgotPasswordAction:", &Controller::forgotPasswordAction));
    c.loginScreenButton = makeButton<OVStrokeButton>(c, *main.view, {0, 100, kAreaWidth, 32},
                                                     ui::Action("customLoginAction:", &Controller::customLoginAction));
    c.orLabel = makeLabel(*main.view, {0, 142, kAreaWidth, 20});
    c.loginWithOTPButton = makeButton<OVStrokeButton>(
        c, *main.view, {0, 170, kAreaWidth, 32}, ui::Action("didTapLoginWithOTP:", &Controller::didTapLoginWithOTP));
    // Placed in the main area and not in the stage, with its own room from 212 to 240 below the
    // OTP button, which ends at 202. It therefore moves with the area, and stageEntry lists no
    // social constraints for this screen.
    c.loginScreenSocialLoginErrorField = makeStatusField(*main.view, {0, 212, kAreaWidth, 28});
    c.loginScreenDefaultConstraint = main.defaultConstraint;
    c.loginScreenStatusConstraint = main.statusConstraint;
    c.customLoginView = stage;
}

// Builds one of the two social screens per call; they differ in the button's action and in the
// controller members that receive the parts. The parts stay in locals until the branches at the
// end, so a new part must be stored in both branches or one screen will lack it.
void buildSocialScreen(Controller& c, bool facebook) {
    auto stage = makeStageView();
    auto heading = makeHeading(*stage);
    auto description = makeLabel(*stage, {kMargin, 60, kAreaWidth, 60}, true);
    // Takes 124 to 152. The area beneath rests at 130 and goes to 166 to clear it.
    auto status = makeStatusField(*stage, {kMargin, 124, kAreaWidth, 28});
    Area main = makeArea(*stage, 130, 70);
    auto label = makeLabel(*main.view, {0, 0, kAreaWidth, 20});
    // These handlers are not the ones behind the Facebook and Google buttons of the other screens,
    // which use fbloginclicked and handleGoogleLoginAction.
    ui::Action action = facebook ? ui::Action("fbloginScreenclicked:", &Controller::fbloginScreenclicked)
                                 : ui::Action("googleloginScreenclicked:", &Controller::googleloginScreenclicked);
    auto button = makeButton<OVImageStrokeButton>(c, *main.view, {0, 28, 200, 36}, std::move(action));
    if (facebook) {
        c.facebookLoginScreenHeading = heading;
        c.facebookLoginDescriptionField = description;
        c.facebookLoginStatusField = status;
        c.loginWithFaceBookField = label;
        c.facebookLoginScreenButton = button;
        c.facebookLoginScreenDefaultConstraint = main.defaultConstraint;
        c.facebookLoginScreenStatusConstraint = main.statusConstraint;
        c.facebookLoginView = stage;
    } else {
        c.googleLoginScreenHeading = heading;
        c.googleLoginDescriptionField = description;
        c.googleLoginStatusField = status;
        c.loginWithGoogleField = label;
        c.googleLoginScreenButton = button;
        c.googleLoginScreenDefaultConstraint = main.defaultConstraint;
        c.googleLoginScreenStatusConstraint = main.statusConstraint;
        c.googleLoginView = stage;
    }
}

// Builds just a heading. stageEntry gives this stage a view and nothing else, so there is no
// status line or constraint to hand over.
void buildVerifiedScreen(Controller& c) {
    auto stage = makeStageView();
    c.createAccountVerifiedScreenHeading = makeHeading(*stage);
    c.createAccountVerifiedView = stage;
}

// Uses no areas: each row has a fixed place, and the message row is kept free at 180 to 216,
// between the end of otpView at 174 and the login button at 222. Showing a message therefore moves
// nothing.
void buildOTPScreen(Controller& c) {
    auto stage = makeStageView();
    c.otpLoginScreenTitle = makeHeading(*stage);
    c.otpEmailField = makeLabel(*stage, {kMargin, 60, kAreaWidth, 20});
    c.otpConfirmationMessageLabel = makeLabel(*stage, {kMargin, 84, kAreaWidth, 36}, true);
    // An empty container at this point; the builder puts no fields into it.
    c.otpView = std::make_shared<OVLoginStageView>(ui::Rect{kMargin, 126, kAreaWidth, 48});
    stage->addSubview(c.otpView);
    // Made with makeLabel and not makeStatusField, so it starts visible but empty. stageEntry
    // names it as this stage's status line for both associations.
    c.otpVerifyMessageLabel = makeLabel(*stage, {kMargin, 180, kAreaWidth, 36}, true);
    c.otpLoginButton = makeButton<OVStrokeButton>(c, *stage, {kMargin, 222, kAreaWidth, 32},
                                                  ui::Action("didTapOTPLogin:", &Controller::didTapOTPLogin));
    c.requestAgainButton = makeButton<OVLoginViewHoverButton>(
        c, *stage, {kMargin, 262, kAreaWidth, 18}, ui::Action("didTapRequestAgain:", &Controller::didTapRequestAgain));
    c.loginWithOTPView = stage;
}

// Frames here are in the root view's coordinates, counted from the top left. It has to run before
// buildControllerView sets loginContentClipView, which needs the scroll view created here.
void buildLeftPaneAndFrame(Controller& c, ui::View& root) {
    c.closeButton = makeButton<OVHoverImageButton>(c, root, {14, 12, 20, 20},
                                                   ui::Action("closeLoginUI:", &Controller::closeLoginUI));
    c.closeButton->setImage(ui::Image::named("close"));
    c.closeButton->setAlternateImage(ui::Image::named("close_hover"));
    c.backButton = makeButton<ui::Button>(c, root, {44, 12, 70, 20}, ui::Action("goBack:", &Controller::goBack));
    c.titleBarBottomLine = std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{0, kTitleBarHeight, kViewWidth, 1});
    c.titleBarBottomLine->setAutoresizingMask(ui::View::kWidthSizable);
    root.addSubview(c.titleBarBottomLine);

    const double paneX = 24;
    // 260 - 2 * 24 = 212.
    const double paneWidth = kLeftPaneWidth - 2 * paneX;
    c.screenTitleField = makeLabel(root, {paneX, 64, paneWidth, 52}, true);
    // This scroll view and the three description labels below share one place, 124 to 284, so at
    // most one of them should be visible at a time. Which one that is gets no decision here.
    c.generalDescriptionView = std::make_shared<ui::ScrollView>(ui::Rect{paneX, 124, paneWidth, 160});
    c.generalDescriptionView->setDrawsBackground(false);
    c.generalDescriptionField = std::make_shared<ui::TextView>(ui::Rect{0, 0, paneWidth, 160});
    c.generalDescriptionField->setEditable(false);
    c.generalDescriptionField->setDrawsBackground(false);
    // The text view is the scroll view's document and not a child of root, so its text moves
    // inside the 160 points of the scroll view.
    c.generalDescriptionView->setDocumentView(c.generalDescriptionField);
    root.addSubview(c.generalDescriptionView);
    c.checkEmailScreenDescriptionField = makeLabel(root, {paneX, 124, paneWidth, 160}, true);
    c.createAccountScreenDescriptionField = makeLabel(root, {paneX, 124, paneWidth, 160}, true);
    c.loginScreenDescriptionField = makeLabel(root, {paneX, 124, paneWidth, 160}, true);
    // The question at 14 points is a few points wider than the pane's text column; it may reach into the margin.
    c.accountMessageField = makeLabel(root, {paneX, 318, paneWidth + 12, 18});
    c.signupButton = makeButton<OVLoginViewHoverButton>(
        c, root, {paneX, 338, 90, 20}, ui::Action("handleSignUpAction:", &Controller::handleSignUpAction));
    // One button for the whole window, in the left pane and so outside the screens. That is why
    // stageEntry can name it for several stages, and why its hidden state carries over from one
    // screen to the next unless it is set again.
    c.needHelpButton = makeButton<OVLoginViewHoverButton>(c, root, {paneX, 372, paneWidth, 18},
                                                          ui::Action("contactSupport:", &Controller::contactSupport));
    c.privacyButton = makeButton<OVLoginViewHoverButton>(
        c, root, {paneX, 404, paneWidth, 18}, ui::Action("handlePrivacyAction:", &Controller::handlePrivacyAction));

    // Stands at 260 and is one point wide, so the content begins at 261. Its top at 45 lies just
    // under the title bar's line.
    c.verticalSeperator =
        std::make_shared<OVVerticalOnePixelLine>(ui::Rect{kLeftPaneWidth, kTitleBarHeight + 1, 1, kStageHeight});
    c.verticalSeperator->setAutoresizingMask(ui::View::kHeightSizable);
    root.addSubview(c.verticalSeperator);

    c.loginContentScrollView =
        std::make_shared<ui::ScrollView>(ui::Rect{kLeftPaneWidth + 1, kTitleBarHeight + 1, kStageWidth, kStageHeight});
    c.loginContentScrollView->setDrawsBackground(false);
    c.loginContentScrollView->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    // An empty document, as large as the visible part, so at first there is nothing to scroll. The
    // builders do not put the screens into it.
    auto document = std::make_shared<OVLoginStageView>(ui::Rect{0, 0, kStageWidth, kStageHeight});
    document->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    c.loginContentScrollView->setDocumentView(document);
    root.addSubview(c.loginContentScrollView);

    // The overlay lies over the content area, its top and bottom edges set off from the area's by the two constants
    // the screens move.
    c.progressView = std::make_shared<OVLoginStageView>(
        ui::Rect{kLeftPaneWidth + 1, kTitleBarHeight + 1, kStageWidth, kStageHeight});
    // The rectangle above is just a start. Position and size come from the four constraints below,
    // and a frame turned into constraints would clash with them.
    c.progressView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added after the scroll view so that it lies above it.
    root.addSubview(c.progressView);
    ui::View& area = *c.loginContentScrollView;
    // The area runs from 45 to 440, so a constant of 45 puts the overlay's top at 90 and -1 puts
    // its bottom at 439. Both constraints are stored in the controller so that their constants can
    // be changed later.
    c.progressTopConstraint = c.progressView->topAnchor().constraintEqualToAnchor(area.topAnchor(), 45);
    c.progressBottomConstraint = c.progressView->bottomAnchor().constraintEqualToAnchor(area.bottomAnchor(), -1);
    ui::LayoutConstraint::activateConstraints({
        c.progressView->leadingAnchor().constraintEqualToAnchor(area.leadingAnchor()),
        c.progressView->trailingAnchor().constraintEqualToAnchor(area.trailingAnchor()),
        c.progressTopConstraint,
        c.progressBottomConstraint,
    });
}

// Fills in the owner instead of returning a view. An owner that is not this controller is refused
// with false before anything is created.
bool buildControllerView(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    Controller& c = *controller;
    auto root = std::make_shared<OVLoginStageView>(ui::Rect{0, 0, kViewWidth, kViewHeight});
    buildLeftPaneAndFrame(c, *root);
    // This pointer shares ownership of the scroll view but points at the clip view inside it, so
    // holding it keeps the scroll view alive. A separate shared_ptr made from the address alone
    // would try to delete an object it does not own.
    c.loginContentClipView =
        std::shared_ptr<ui::ClipView>(c.loginContentScrollView, &c.loginContentScrollView->contentView());
    // The screens are built up front and kept in the controller, so their fields exist whichever
    // stage is shown first. Each builder fills its own members, so their order among themselves
    // does not matter.
    buildInitialScreen(c);
    buildInitialSignupScreen(c);
    buildCreateAccountScreen(c);
    buildAccountCallbackScreen(c);
    buildLoginScreen(c);
    buildSocialScreen(c, true);
    buildSocialScreen(c, false);
    buildVerifiedScreen(c);
    buildOTPScreen(c);
    // Comes last, so that the members are filled in by the time the controller has its view.
    c.setView(root);
    return true;
}

// Follows the same rule for the owner as buildControllerView, but creates just the window and an
// empty container; the controller's own view is not touched here.
bool buildWindow(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    // A borderless window has no title bar of its own, so the strip at the top of the controller's
    // view, with the close button, takes that part.
    auto window = std::make_shared<OVChildWindow>(ui::Rect{0, 0, kViewWidth, kViewHeight}, ui::Window::kBorderless);
    auto container = std::make_shared<OVLoginStageView>(ui::Rect{0, 0, kViewWidth, kViewHeight});
    container->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    window->setContentView(container);
    // Window and container are handed over together, once the container is in place as the
    // window's content view.
    controller->setLoginWindow(window, container);
    return true;
}

} // namespace

// Has to run before either interface is loaded by its name. It registers the two functions and
// builds no views itself; each function expects the controller as owner.
void OVLoginUIViewController::registerNibs() {
    ui::Nib::registerNib(kNibName, buildControllerView);
    ui::Nib::registerNib(kWindowNibName, buildWindow);
}
