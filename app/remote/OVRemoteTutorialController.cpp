/*
 * Builds the phone remote's tutorial page in code, styles its localized texts and tells a delegate
 * when the user is done with it. One name ties together the storyboard, its only scene and the
 * view builder: instantiate() makes the controller through the storyboard, and loading its view
 * runs buildTutorial, which fills the outlets that viewDidLoad then styles. The download and skip
 * buttons both finish through endTutorial(), while the help link leaves the page open. The
 * delegate is held weakly and is the one that takes the page away.
 */
#include "app/remote/OVRemoteTutorialController.h"

#include "app/controls/OVButtonAttribute.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomUnderlineButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVHorizontalOnePixelLine.h"
#include "app/mainwindow/OVRemoteTutorialDelegate.h"
#include "app/settings/OVConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Action.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <utility>

namespace {

using Controller = OVRemoteTutorialController;

constexpr ui::Color kTitleGrey = ui::Color::rgb(0.8157, 0.8157, 0.8157, 1);
constexpr ui::Color kAccentBlue = ui::Color::rgb(0.3176, 0.7020, 0.9765, 1);
constexpr ui::Color kAccentRed = ui::Color::rgb(0.9294, 0.2863, 0.3333, 1);
constexpr ui::Color kLinkColor = ui::Color::deviceWhite(1.0, 0.72);
constexpr ui::Color kSkipLineColor = ui::Color::white(1.0, 0.3);
constexpr ui::Color kBackgroundColor = ui::Color::rgb(0.0980, 0.1059, 0.1216, 1);

// Upper limits for a line's height. They keep a large bullet from stretching its line: in style A
// a 24-point bullet still sits in a line of at most 23.
constexpr double kTitleLineHeight = 29;
constexpr double kStyleALineHeight = 23;
constexpr double kStyleBLineHeight = 19;

// Layout, in points from the top left: one column, centred as the page widens.
constexpr double kColumnWidth = 420;
constexpr double kColumnLeft = (Controller::kWidth - kColumnWidth) / 2;
constexpr double kTitleTop = 70;
constexpr double kTitleHeight = 36;
constexpr double kControlTop = 140;
constexpr double kAccessTop = 205;
constexpr double kFeatureHeight = 48;
constexpr double kCallTop = 290;
constexpr double kCallHeight = 46;
constexpr double kDownloadTop = 356;
constexpr double kDownloadWidth = 128;
constexpr double kDownloadHeight = 48;
constexpr double kSeeHowTop = 420;
constexpr double kSeeHowWidth = 80;
constexpr double kLinkHeight = 22;
constexpr double kSkipLineTop = 470;
constexpr double kSkipTop = 486;
constexpr double kSkipWidth = 140;

// Without a main bundle the key itself is shown, so the page has text even then.
std::string localized(const std::string& key) {
    const auto bundle = fnd::Bundle::main();
    return bundle ? bundle->localizedString(key) : key;
}

// A maximum line height of 0 means no limit and leaves that setting untouched; the help link uses
// it so.
ui::ParagraphStyle paragraph(double maximumLineHeight, ui::LineBreakMode mode = ui::LineBreakMode::ByTruncatingTail) {
    ui::ParagraphStyle style;
    style.setAlignment(ui::TextAlignment::Left);
    style.setLineSpacing(0);
    style.setParagraphSpacing(0);
    style.setLineBreakMode(mode);
    if (maximumLineHeight > 0) {
        style.setMaximumLineHeight(maximumLineHeight);
    }
    return style;
}

// Without a line height no paragraph style is set at all, which is not the same as passing 0. The
// "for your phone" part of the title is made this way.
ui::TextAttributes kanit(const char* face, double size, ui::Color colour, std::optional<double> lineHeight = {}) {
    ui::TextAttributes attributes;
    attributes.font = OVFont::fontNamed(face, size);
    attributes.foregroundColor = colour;
    if (lineHeight) {
        attributes.paragraphStyle = paragraph(*lineHeight);
    }
    return attributes;
}

ui::TextAttributes styleA(const char* face, double size, ui::Color colour) {
    return kanit(face, size, colour, kStyleALineHeight);
}

ui::TextAttributes styleB(const char* face, double size, ui::Color colour) {
    return kanit(face, size, colour, kStyleBLineHeight);
}

// The body text's look, which every part not found keeps.
ui::TextAttributes bodyText() {
    return styleB("Kanit-Light", 14, kTitleGrey);
}

// Where `needle` starts in `text` at or after byte `from`, as a UTF-16 range; none when absent.
std::optional<ui::AttributedString::Range> rangeOf(const std::string& text, const std::string& needle, size_t from = 0,
                                                   size_t until = std::string::npos) {
    // An empty text would be found at once and give a range of no length.
    if (needle.empty()) {
        return std::nullopt;
    }
    const size_t at = text.find(needle, from);
    // A match has to end by until, not just begin before it. With npos as the limit the search
    // runs to the end of the text.
    if (at == std::string::npos || (until != std::string::npos && at + needle.size() > until)) {
        return std::nullopt;
    }
    // The search counts bytes and the styled text counts UTF-16 units, and these differ outside
    // ASCII. A bullet takes three bytes but one unit, so the words right after a leading bullet
    // start at byte 3 and at unit 1.
    const size_t start = ui::AttributedString::utf16Index(text, at);
    const size_t end = ui::AttributedString::utf16Index(text, at + needle.size());
    return ui::AttributedString::Range{start, end - start};
}

class TutorialView : public OVCustomBackgroundView {
public:
    using OVCustomBackgroundView::OVCustomBackgroundView;
    // Puts the origin at the top left with y growing downwards, which the layout's "top" values
    // count on.
    bool isFlipped() const override { return true; }
};

std::shared_ptr<ui::TextField> textField(ui::Rect frame) {
    auto field = ui::TextField::wrappingLabelWithString("");
    field->setFrame(frame);
    // The title takes the focus for assistive technology; it is read, never selected.
    field->setSelectable(false);
    field->setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
    return field;
}

// Only the side margins may stretch, so a control keeps its size and moves along with the centred
// column.
void centre(ui::View& view) {
    view.setAutoresizingMask(ui::View::kMinXMargin | ui::View::kMaxXMargin);
}

// Runs when the controller's view is loaded, with the controller as owner. An owner of another
// class gives false before anything is built. The outlets keep the controls that viewDidLoad
// styles later, so each has to be set here.
bool buildTutorial(ui::ActionTarget& owner) {
    auto* controller = dynamic_cast<Controller*>(&owner);
    if (!controller) {
        return false;
    }
    auto root = std::make_shared<TutorialView>(ui::Rect{0, 0, Controller::kWidth, Controller::kHeight});

    controller->topTitle = textField({kColumnLeft, kTitleTop, kColumnWidth, kTitleHeight});
    controller->controlTextField = textField({kColumnLeft, kControlTop, kColumnWidth, kFeatureHeight});
    controller->accessTextField = textField({kColumnLeft, kAccessTop, kColumnWidth, kFeatureHeight});
    controller->testTextField = textField({kColumnLeft, kCallTop, kColumnWidth, kCallHeight});
    for (const auto& field :
         {controller->topTitle, controller->controlTextField, controller->accessTextField, controller->testTextField}) {
        root->addSubview(field);
    }

    auto download = ui::Button::buttonWithImage(ui::Image::named(Controller::kDownloadImage), controller,
                                                ui::Action("downlodFromAppStore:", &Controller::downlodFromAppStore));
    download->setFrame({kColumnLeft, kDownloadTop, kDownloadWidth, kDownloadHeight});
    download->setBordered(false);
    centre(*download);
    controller->downloadAppStore = download;
    root->addSubview(download);

    auto seeHow =
        std::make_shared<OVCustomUnderlineButton>(ui::Rect{kColumnLeft, kSeeHowTop, kSeeHowWidth, kLinkHeight});
    seeHow->setBordered(false);
    seeHow->setTarget(controller);
    seeHow->setAction(ui::Action("seeHowClicked:", &Controller::seeHowClicked));
    centre(*seeHow);
    controller->moreInfoButton = seeHow;
    root->addSubview(seeHow);

    controller->skipLine =
        std::make_shared<OVHorizontalOnePixelLine>(ui::Rect{kColumnLeft, kSkipLineTop, kColumnWidth, 1});
    centre(*controller->skipLine);
    root->addSubview(controller->skipLine);

    auto skip = std::make_shared<ui::Button>(ui::Rect{kColumnLeft, kSkipTop, kSkipWidth, kLinkHeight});
    skip->setBordered(false);
    skip->setTarget(controller);
    skip->setAction(ui::Action("skip:", &Controller::skip));
    skip->setAlignment(ui::TextAlignment::Left);
    centre(*skip);
    controller->skipButton = skip;
    root->addSubview(skip);

    // Handed over last, when the outlets are set and the page is complete.
    controller->setView(root);
    return true;
}

} // namespace

// A controller made directly, without the storyboard, can load its view too, because the builder
// is registered here if need be. An existing registration under the name is kept.
OVRemoteTutorialController::OVRemoteTutorialController() : ui::ViewController(kStoryboardName) {
    if (!ui::Nib::isRegistered(kStoryboardName)) {
        ui::Nib::registerNib(kStoryboardName, &buildTutorial);
    }
}

OVRemoteTutorialController::~OVRemoteTutorialController() {
    if (downloadAppStore) {
        downloadAppStore->setImage(nullptr);
    }
    // Asked first, so that only a page that was really loaded is taken out of its parent view.
    if (isViewLoaded()) {
        view()->removeFromSuperview();
    }
}

// The scene's maker returns a new controller each time, so one tutorial carries no state into the
// next.
void OVRemoteTutorialController::registerStoryboard() {
    ui::Nib::registerNib(kStoryboardName, &buildTutorial);
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(kStoryboardName, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVRemoteTutorialController>();
        });
        board.setInitialScene(kStoryboardName);
    });
}

std::shared_ptr<OVRemoteTutorialController>
OVRemoteTutorialController::instantiate(std::weak_ptr<OVRemoteTutorialDelegate> delegate) {
    // Registers on demand, so a caller need not have run the start-up. The result is null when the
    // storyboard is missing or its first controller is of another class.
    if (!ui::Storyboard::isRegistered(kStoryboardName)) {
        registerStoryboard();
    }
    auto board = ui::Storyboard::storyboardWithName(kStoryboardName);
    auto controller =
        board ? std::dynamic_pointer_cast<OVRemoteTutorialController>(board->instantiateInitialController()) : nullptr;
    if (controller) {
        controller->delegate = std::move(delegate);
    }
    return controller;
}

// Lays the base look over the whole text, then gives each part its own look in list order, so a
// later part wins where two overlap. Only a part's first occurrence is styled, and one that is not
// found keeps the base look, as happens when a translation words it differently.
ui::AttributedString OVRemoteTutorialController::styledText(const std::string& text, const ui::TextAttributes& base,
                                                            const std::vector<StyledPart>& parts) {
    ui::AttributedString styled(text, base);
    for (const StyledPart& part : parts) {
        size_t from = 0;
        size_t until = std::string::npos;
        if (!part.within.empty()) {
            // The surrounding phrase narrows the search to its own first occurrence. For "free"
            // within "Get the free app now!" starting at byte n, the search covers n to n + 21 and
            // finds the word at n + 8. If the phrase is absent the part is skipped, so a "free"
            // elsewhere is not coloured by mistake.
            const size_t at = text.find(part.within);
            if (at == std::string::npos) {
                continue;
            }
            from = at;
            until = at + part.within.size();
        }
        if (const auto range = rangeOf(text, part.part, from, until)) {
            styled.setAttributes(part.attributes, *range);
        }
    }
    return styled;
}

void OVRemoteTutorialController::viewDidLoad() {
    ui::ViewController::viewDidLoad();

    skipButton->setHidden(false);
    const ui::TextAttributes hover = OVButtonAttribute::defaultHoverButtonAttributes();
    const std::string skipTitle = localized(kSkipText);
    skipButton->setTitle(skipTitle);
    skipButton->setAttributedTitle(ui::AttributedString(skipTitle, hover));
    // The alternate title gets the same text and look, so the button reads the same in both
    // states.
    skipButton->setAttributedAlternateTitle(ui::AttributedString(skipTitle, hover));

    ui::TextAttributes link;
    link.font = OVFont::defaultLightFontWithSize(14);
    link.foregroundColor = kLinkColor;
    // No line height limit here; a link too long for its button loses its middle, not its end.
    link.paragraphStyle = paragraph(0, ui::LineBreakMode::ByTruncatingMiddle);
    const std::string seeHow = localized(kSeeHowText);
    moreInfoButton->setTitle(seeHow);
    moreInfoButton->setAttributedTitle(ui::AttributedString(seeHow, link));
    moreInfoButton->setAttributedAlternateTitle(ui::AttributedString(seeHow, link));
    moreInfoButton->setLineColor(kLinkColor);

    // The parts are searched for in the localized text, so their wording has to match it exactly
    // for the larger sizes to appear.
    topTitle->setAttributedStringValue(
        styledText(localized(kTitleText), bodyText(),
                   {{"Orvo 3D Remote", kanit("Kanit-Light", 24, kTitleGrey, kTitleLineHeight)},
                    {"for your phone", kanit("Kanit-Thin", 16, kTitleGrey)}}));
    // Measures the text, so it has to come after the text is set.
    topTitle->sizeToFit();

    // Spaces and line breaks count in the match: the heading includes the three spaces after the
    // bullet, and the last part spans a line break with its indent. That last part's look equals
    // the body's, so the text looks the same whether or not it is found.
    controlTextField->setAttributedStringValue(styledText(
        localized(kControlText), bodyText(),
        {{"•", styleA("Kanit-Regular", 24, kAccentBlue)},
         {"   Control", styleA("Kanit-Medium", 18, kAccentBlue)},
         {"this Orvo 3D desktop app\n     from Orvo Remote on your phone", styleB("Kanit-Light", 14, kTitleGrey)}}));
    accessTextField->setAttributedStringValue(
        styledText(localized(kAccessText), bodyText(),
                   {{"•", styleA("Kanit-Regular", 24, kAccentBlue)},
                    {"   Access playback controls", styleA("Kanit-Medium", 18, kAccentBlue)},
                    {"of \n     VLC and Spotify (through MPRIS)", styleB("Kanit-Light", 14, kTitleGrey)}}));
    const std::string call = "Get the free app now!";
    // The order matters: the sentence is styled first and "free" second, since the other way round
    // the sentence's look would cover the red word.
    testTextField->setAttributedStringValue(styledText(
        localized(kCallText), bodyText(),
        {{call, styleA("Kanit-Light", 14, kTitleGrey)}, {"free", styleA("Kanit-Light", 18, kAccentRed), call}}));

    skipLine->setLineColor(kSkipLineColor);
    // The builder in this file makes a view of this kind. A view from another registration under
    // the same name may not be one, and then goes without the colour.
    if (auto* background = dynamic_cast<OVCustomBackgroundView*>(view().get())) {
        background->setBackgroundColor(kBackgroundColor);
    }
    ov_updateAccessibilityChildren();
}

// Rebuilds the list from nothing, so it can be called again after the button's visibility changes.
// The list holds plain pointers, which are good only as long as the outlet keeps the button alive.
void OVRemoteTutorialController::ov_updateAccessibilityChildren() {
    accessibilityChildren_.clear();
    if (downloadAppStore && !downloadAppStore->isHidden()) {
        accessibilityChildren_.push_back(downloadAppStore.get());
    }
    // The title takes the focus once the view is in its window.
    const std::weak_ptr<ui::ViewController> weakSelf = weak_from_this();
    // The delay of 0 puts this on a later pass of the run loop, since the view has no window yet
    // while it loads. The weak reference lets a page that was closed in the meantime go, and the
    // task then does nothing.
    fnd::RunLoop::main().performAfterDelay(0, [weakSelf] {
        const auto self = std::static_pointer_cast<OVRemoteTutorialController>(weakSelf.lock());
        if (!self || !self->topTitle) {
            return;
        }
        // Without a window by then the focus is left where it is, and no second attempt is made.
        if (ui::Window* window = self->topTitle->window()) {
            window->makeFirstResponder(self->topTitle.get());
        }
    });
    // The labels follow the order of the children. With the button hidden the array is empty and
    // the notification is still posted. It goes out before the focus moves, because that step is
    // only queued above.
    fnd::Array labels;
    for (const ui::View* child : accessibilityChildren_) {
        labels.push_back(fnd::Value(child->accessibilityLabel()));
    }
    fnd::NotificationCenter::defaultCenter().post(kAccessibilityLayoutChangedNotification, view().get(),
                                                  fnd::Value{{kAccessibilityElementsKey, fnd::Value(labels)}});
}

// Whether the page could be opened is not looked at: the tutorial ends either way.
void OVRemoteTutorialController::downlodFromAppStore(ui::Button*) {
    (void)ui::Application::shared().openURL(OVConfig::remoteAppStoreLink());
    endTutorial();
}

void OVRemoteTutorialController::skip(ui::Button*) {
    endTutorial();
}

// Does not end the tutorial, so the user finds it still open after reading the help page.
void OVRemoteTutorialController::seeHowClicked(ui::Button*) {
    (void)ui::Application::shared().openURL(OVConfig::remoteHelpLink());
}

void OVRemoteTutorialController::endTutorial() {
    // The delegate lets go of this controller from inside a button's action: the controller, its view and the
    // button stay alive until the run loop's next pass.
    std::shared_ptr<ui::ViewController> self = shared_from_this();
    // An empty task that owns the controller: its reference is dropped once the run loop has run
    // it, after the button's action has returned. It has to be queued before the delegate is told.
    fnd::RunLoop::main().perform([self] {});
    // If the delegate is already gone nobody is told, and the page is not removed from here.
    if (const auto told = delegate.lock()) {
        told->remoteTutorialDidEnd();
    }
}
