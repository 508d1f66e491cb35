/*
 * Builds and drives the window that offers the stereo component. loadView() lays out the views
 * without their texts; viewWillAppear() styles the window and fills in the localized texts at each
 * appearance. The actions share attempt_ as their state: proceedAction() sets it, disables both
 * buttons and lays a progress panel over the view, and installationEnded() undoes these steps.
 * While it is set, proceedAction() and cancelAction() return at once. The owner hears of a cancel
 * or a finished installation through the weakly held delegate, and closing the window is left to
 * it.
 */
#include "app/devicespanels/OVStereoComponentInstallController.h"

#include "app/controls/OVCustomUnderlineButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/devicespanels/OVComponentInstallAttempt.h"
#include "app/devicespanels/OVConfiguredPage.h"
#include "app/devicespanels/OVInstallWindowStyle.h"
#include "app/devicespanels/OVMultiChannelComponentInstallController.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Scroller.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/Window.h"

namespace {

using Style = OVInstallWindowStyle;

constexpr const char* kImageName = "StereoAudioComponent";
constexpr const char* kExplanationKey =
    "You only need to switch to the stereo audio component if you’re facing issues with multichannel audio. For "
    "example - the vocals/voices in the output are too low. To know more about these audio issues, click here.";
constexpr const char* kQuestionKey = "You will be redirected to a webpage to install the Orvo 3D Stereo Audio "
                                     "Component. This installation may also require a restart. Would you like to "
                                     "proceed?";
// Must occur word for word in the localized explanation, since setupTexts() searches for it there.
// A translation that words the two differently shows the explanation without a link.
constexpr const char* kClickHereKey = "click here";
constexpr const char* kProgressMessageKey = "Driver Install Progress message";
constexpr ui::Color kProgressBackground = ui::Color::black().withAlphaComponent(0.9);

// Layout, top-down in the flipped content view.
constexpr double kMargin = 40;
constexpr double kImageSize = 80;
// The rows must not overlap within the height of 430: the image takes 28 to 108, the explanation
// 122 to 240, the question 250 to 326 and the buttons 366 to 400. A taller row means moving the
// tops below it.
constexpr double kImageTop = 28;
constexpr double kExplanationTop = 122;
constexpr double kExplanationHeight = 118;
constexpr double kQuestionTop = 250;
constexpr double kQuestionHeight = 76;
constexpr double kButtonWidth = 130;
constexpr double kButtonHeight = 34;
constexpr double kButtonGap = 20;
constexpr double kButtonBottom = 30;

class FlippedView : public ui::View {
public:
    using ui::View::View;
    // Puts the origin at the top left with y growing downwards, which the tops above rely on.
    bool isFlipped() const override { return true; }
};

ui::ParagraphStyle explanationStyle() {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Center);
    style.setLineSpacing(5);
    style.setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    return style;
}

ui::TextAttributes explanationAttributes() {
    ui::TextAttributes attributes;
    attributes.foregroundColor = Style::kTextGrey;
    attributes.font = OVFont::settingsLightFontWithSize(16);
    attributes.paragraphStyle = explanationStyle();
    attributes.backgroundColor = ui::Color::clear();
    return attributes;
}

// The title has to be an attributed string built here, because the grey colour, the font and the
// centring travel with it.
void styleButton(OVSmallStrokeButton& button, const std::string& key) {
    ui::TextAttributes attributes;
    attributes.foregroundColor = Style::kTextGrey;
    attributes.font = OVFont::settingsLightFontWithSize(16);
    attributes.paragraphStyle = explanationStyle();
    Style::styleButton(button, ui::AttributedString(Style::localized(key), attributes));
}

} // namespace

// Every link of the explanation goes through the configured-page check, never straight to the desktop.
class OVStereoComponentInstallController::LinkDelegate : public ui::TextViewDelegate {
public:
    bool textViewClickedOnLink(ui::TextView&, const std::string& link, size_t) override {
        // The result is true whether or not the page was opened, so a refused link counts as
        // handled too and the text view has no reason to follow it itself.
        OVConfiguredPage::open(link);
        return true;
    }
};

void OVStereoComponentInstallController::registerStoryboard() {
    if (ui::Storyboard::isRegistered(kStoryboardName)) {
        return;
    }
    // The scenes are factories: each request for a scene makes a new controller, so two windows
    // never share an attempt or a delegate.
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& storyboard) {
        storyboard.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVStereoComponentInstallController>();
        });
        storyboard.addScene(OVMultiChannelComponentInstallController::kSceneIdentifier,
                            [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
                                return std::make_shared<OVMultiChannelComponentInstallController>();
                            });
        storyboard.setInitialScene(kSceneIdentifier);
    });
}

OVStereoComponentInstallController::OVStereoComponentInstallController()
    : linkDelegate_(std::make_unique<LinkDelegate>()) {}

// The text view has only a raw pointer to linkDelegate_, and the view tree may keep that view
// alive longer than this controller, so the pointer is cleared first. descriptionView is null when
// loadView() never ran. The destructor has to be defined in this file because LinkDelegate is an
// incomplete type in the header.
OVStereoComponentInstallController::~OVStereoComponentInstallController() {
    if (descriptionView) {
        descriptionView->setDelegate(nullptr);
    }
}

// ---- The scene.

void OVStereoComponentInstallController::loadView() {
    // Apart from descriptionView, the outlets are weak: the root view owns the subviews. Each one
    // is therefore added to the root before its local shared pointer goes, or its outlet would
    // expire at once.
    auto root = std::make_shared<FlippedView>(ui::Rect{0, 0, kWidth, kHeight});
    const double textWidth = kWidth - 2 * kMargin;

    auto image =
        std::make_shared<ui::ImageView>(ui::Rect{(kWidth - kImageSize) / 2, kImageTop, kImageSize, kImageSize});
    image->setImage(ui::Image::named(kImageName));
    root->addSubview(image);
    imageView = image;

    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect{kMargin, kExplanationTop, textWidth, kExplanationHeight});
    scroll->setHasVerticalScroller(true);
    scroll->setDrawsBackground(false);
    if (const auto& scroller = scroll->verticalScroller()) {
        scroller->setWantsLayer(false);
    }
    auto text = std::make_shared<ui::TextView>(ui::Rect{0, 0, textWidth, kExplanationHeight});
    text->setEditable(false);
    text->setSelectable(false);
    text->setDelegate(linkDelegate_.get());
    scroll->setDocumentView(text);
    root->addSubview(scroll);
    descriptionView = text;

    // The "click here" of the explanation is its link; the button stays for the action and is not shown.
    auto clickHere = std::make_shared<OVCustomUnderlineButton>(ui::Rect{0, 0, 0, 0});
    clickHere->setHidden(true);
    clickHere->setTarget(this);
    clickHere->setAction(
        ui::Action("clickHereButtonAction:", &OVStereoComponentInstallController::clickHereButtonAction));
    root->addSubview(clickHere);
    clickhereButton = clickHere;

    // Empty hidden labels, so that both outlets refer to real views once the scene is loaded.
    for (auto* outlet : {&description1, &description2}) {
        auto spare = ui::TextField::labelWithString("");
        spare->setHidden(true);
        root->addSubview(spare);
        *outlet = spare;
    }

    auto question = ui::TextField::wrappingLabelWithString("");
    question->setFrame({kMargin, kQuestionTop, textWidth, kQuestionHeight});
    question->setSelectable(false);
    root->addSubview(question);
    description3 = question;

    // Centres the pair: (520 - 260 - 20) / 2 = 120, so Cancel spans 120 to 250 and Proceed 270 to
    // 400, with 120 left on either side. In the flipped view the bottom margin has to be turned
    // into a top: 430 - 30 - 34 = 366.
    const double buttonsX = (kWidth - 2 * kButtonWidth - kButtonGap) / 2;
    const double buttonsY = kHeight - kButtonBottom - kButtonHeight;
    auto cancel = std::make_shared<OVSmallStrokeButton>(ui::Rect{buttonsX, buttonsY, kButtonWidth, kButtonHeight});
    cancel->setTarget(this);
    cancel->setAction(ui::Action("cancelAction:", &OVStereoComponentInstallController::cancelAction));
    root->addSubview(cancel);
    cancelButton = cancel;
    auto proceed = std::make_shared<OVSmallStrokeButton>(
        ui::Rect{buttonsX + kButtonWidth + kButtonGap, buttonsY, kButtonWidth, kButtonHeight});
    proceed->setTarget(this);
    proceed->setAction(ui::Action("proceedAction:", &OVStereoComponentInstallController::proceedAction));
    root->addSubview(proceed);
    proceedButton = proceed;

    setView(root);
}

void OVStereoComponentInstallController::viewWillAppear() {
    ui::ViewController::viewWillAppear();
    // Without a window the styling is skipped, but the texts are still set.
    if (ui::Window* window = view()->window()) {
        window->center();
        window->setLevel(ui::Window::kFloatingLevel);
        applyInstallWindowStyle(*window);
    }
    setupTexts();
}

void OVStereoComponentInstallController::setupTexts() {
    const ui::TextAttributes attributes = explanationAttributes();
    const std::string explanation = Style::localized(kExplanationKey);
    ui::AttributedString text(explanation, attributes);
    const std::string clickHere = Style::localized(kClickHereKey);
    // An empty search text would be found at position 0 and give a link of no length, hence the
    // check. When the words are not found, the explanation stays plain text.
    if (const size_t at = explanation.find(clickHere); !clickHere.empty() && at != std::string::npos) {
        // find() counts UTF-8 bytes while attribute ranges count UTF-16 units, so both ends are
        // converted. In the English text the curly apostrophe of "you’re" takes three bytes but
        // one unit, so the byte offset of "click here" is 2 too high; used as it is, it would
        // shift the link to the right.
        const size_t location = ui::AttributedString::utf16Index(explanation, at);
        const size_t end = ui::AttributedString::utf16Index(explanation, at + clickHere.size());
        ui::TextAttributes link;
        link.link = OVConfiguredPage::stereoComponentArticle();
        text.addAttributes(link, {location, end - location});
    }
    if (descriptionView) {
        // The link range above carries only its address. Its blue colour and underline come from
        // these view-wide link attributes.
        ui::TextAttributes linkLook;
        linkLook.foregroundColor = Style::kLinkBlue;
        linkLook.underlineStyle = ui::TextAttributes::kUnderlineStyleSingle;
        linkLook.underlineColor = Style::kLinkBlue;
        descriptionView->setLinkTextAttributes(linkLook);
        descriptionView->setAttributedString(text);
        descriptionView->setBackgroundColor(Style::kWindowBackground);
    }
    if (auto question = description3.lock()) {
        question->setAttributedStringValue(ui::AttributedString(Style::localized(kQuestionKey), attributes));
        question->setFont(OVFont::defaultExtraLightFontWithSize(16));
    }
    if (auto cancel = cancelButton.lock()) {
        styleButton(*cancel, "Cancel");
    }
    if (auto proceed = proceedButton.lock()) {
        styleButton(*proceed, "Proceed");
    }
}

// ---- Actions.

void OVStereoComponentInstallController::proceedAction(ui::ActionTarget*) {
    // One attempt at a time: a second call would replace the running attempt and its panel.
    if (attempt_) {
        return;
    }
    // The controller owns the attempt and the attempt holds this callback, so a strong capture
    // would be a cycle that keeps both alive. With the weak one, an ending that comes after the
    // window is gone does nothing. shared_from_this() requires that a shared pointer owns the
    // controller.
    std::weak_ptr<OVStereoComponentInstallController> weak =
        std::static_pointer_cast<OVStereoComponentInstallController>(shared_from_this());
    attempt_ = std::make_shared<OVComponentInstallAttempt>(
        OVComponentInstallAttempt::Component::Stereo, [weak](OVComponentInstallAttempt::Ending ending) {
            if (auto self = weak.lock()) {
                self->installationEnded(ending == OVComponentInstallAttempt::Ending::Installed);
            }
        });
    setButtonsEnabled(false);
    progressController_ = std::make_shared<OVProgressController>();
    progressController_->backgroundColor = kProgressBackground;
    progressController_->message = Style::localized(kProgressMessageKey);
    progressController_->loadCustomNib();
    progressController_->view()->setFrame(view()->bounds());
    view()->addSubview(progressController_->view());
    // Started last, so that an ending reported from within start() would already find the panel
    // and the disabled buttons to undo.
    attempt_->start();
}

void OVStereoComponentInstallController::cancelAction(ui::ActionTarget*) {
    if (attempt_) {
        return;
    }
    // With the owner gone nothing happens, and the window stays open.
    if (auto owner = delegate_.lock()) {
        owner->stereoInstallerDidFinish();
    }
}

void OVStereoComponentInstallController::clickHereButtonAction(ui::ActionTarget*) {
    OVConfiguredPage::open(OVConfiguredPage::stereoComponentArticle());
}

// Clears the attempt, the panel and the disabled buttons before the owner is told, since the owner
// may dismiss the window in that call and should find no installation running. After a failure it
// stops once the window is usable again, so Proceed can start a new attempt. The callback in
// proceedAction() holds a shared pointer to the controller for the length of this call.
void OVStereoComponentInstallController::installationEnded(bool installed) {
    attempt_.reset();
    if (progressController_) {
        progressController_->view()->removeFromSuperview();
        progressController_.reset();
    }
    setButtonsEnabled(true);
    if (!installed) {
        return;
    }
    if (auto owner = delegate_.lock()) {
        owner->stereoInstallerDidFinish();
    }
}

void OVStereoComponentInstallController::setButtonsEnabled(bool enabled) {
    // The outlets are weak, so a button that no longer exists, or was never loaded, is passed
    // over.
    for (const auto& button : {proceedButton.lock(), cancelButton.lock()}) {
        if (button) {
            button->setEnabled(enabled);
        }
    }
}
