// The panel's scene, as its storyboard would hold it: the header along the top (surround switch, its name, the
// intensity slider's container, the hidden quality switch, Done), the speaker picture at the left with the hint
// under it, the speaker groups in two columns at the right with the woofer's full-bass group across both, the
// tutorial anchors, and the device volume-control notice over everything below the header.

#include "app/effectsui/OV3DSurroundViewController.h"

#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVControlBoostButton.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/effectsui/OV3DView.h"

#include "platform/ui/Action.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutAnchor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <functional>
#include <utility>

namespace {

// Start size of the root, which loadView lets stretch with its container. The fixed columns are
// tuned to it: the picture takes x 12 to 392, the left group column 402 to 542 and the right one
// 598 to 738, leaving 62 points at the edge. Changing this width, the picture size or the group
// width moves that balance.
constexpr double kPanelWidth = 800;
constexpr double kPanelHeight = 557;
// Used twice: the picture starts 6 points below this height, and the device volume notice starts
// right at it, so the header row stays uncovered while the notice is up.
constexpr double kHeaderHeight = 64;
constexpr double kPictureSize = 380;
constexpr double kGroupWidth = 140;
constexpr double kSurroundButtonSize = 40;

using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;
using Group = OV3DSurroundViewController::Group;

// The panel's root: a dark background that tells the panel after each of its layout passes.
class LayoutReportingView : public OVCustomBackgroundView {
public:
    // The callback is called without a check after each layout pass, so it must not be empty:
    // calling an empty std::function throws.
    LayoutReportingView(ui::Rect frame, std::function<void()> didLayout)
        : OVCustomBackgroundView(frame), didLayout_(std::move(didLayout)) {}
    void layout() override {
        // The base class lays out first, so the callback sees the frames of the finished pass and
        // not those of the one before.
        OVCustomBackgroundView::layout();
        didLayout_();
    }

private:
    // Lives as long as the root view, which the panel itself holds. What it captures must
    // therefore not own the panel, or the two would keep each other alive.
    std::function<void()> didLayout_;
};

// Puts a view into its parent and hands the same pointer back, so creation, insertion and the
// member assignment fit on one line. Later siblings lie above earlier ones, which makes the order
// of the calls the stacking order.
template <typename V> std::shared_ptr<V> place(ui::View& parent, std::shared_ptr<V> view) {
    // Without this the view's autoresizing mask would become constraints of its own and clash with
    // the explicit ones. It also means that each placed view needs constraints for both position
    // and size.
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    parent.addSubview(view);
    return view;
}

// Adds a fixed width and height to the caller's list without activating them; they take effect
// with the rest of that list. A view sized here must not also have both its left and right edges
// pinned, as the two could disagree.
void size(Constraints& into, ui::View& view, double width, double height) {
    into.push_back(view.widthAnchor().constraintEqualToConstant(width));
    into.push_back(view.heightAnchor().constraintEqualToConstant(height));
}

// Starts with empty text in white at the given size. A caller that needs other looks changes them
// afterwards, as the hint under the picture does with black text.
std::shared_ptr<ui::TextField> label(ui::View& parent, double fontSize,
                                     ui::TextAlignment alignment = ui::TextAlignment::Left) {
    auto field = place(parent, ui::TextField::labelWithString(""));
    field->setFont(OVFont::defaultRegularFontWithSize(fontSize));
    field->setAlignment(alignment);
    field->setTextColor(ui::Color::whiteColor());
    return field;
}

// A tutorial anchor: an empty borderless button the balloon's arrow points at.
std::shared_ptr<ui::Button> anchor(ui::View& parent) {
    // A real view and not a bare point, so that the layout gives it a frame and it moves along
    // with the views it is pinned to. The callers add its small size and its position.
    auto button = place(parent, std::make_shared<ui::Button>());
    button->setBordered(false);
    button->setTitle("");
    button->setTransparent(true);
    return button;
}

} // namespace

// Builds the whole view tree in code. The panel must already be owned by a shared_ptr here;
// otherwise weak_from_this gives an empty pointer and no layout pass would reach viewDidLayout.
void OV3DSurroundViewController::loadView() {
    // The panel owns the root and the root owns the callback, so a strong pointer captured here
    // would close a cycle and keep both alive.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto root = std::make_shared<LayoutReportingView>(ui::Rect{0, 0, kPanelWidth, kPanelHeight}, [weak] {
        // The lock fails once the panel is gone, and a late layout pass of a root still held
        // elsewhere then does nothing. The static cast holds because the pointer was taken from
        // this very object.
        if (auto panel = std::static_pointer_cast<OV3DSurroundViewController>(weak.lock())) {
            panel->viewDidLayout();
        }
    });
    // The root is sized by its container and not by constraints, unlike the views that place()
    // adds. Views pinned to its right or bottom edge follow when it grows.
    root->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root->setBackgroundColor(ui::Color::rgb(36.0 / 256.0, 37.0 / 256.0, 38.0 / 256.0));
    // The members and constraints are all set before setView hands the root over, so the panel
    // does not get a half-built view.
    buildScene(*root);
    setView(root);
}

// The order of the steps matters. The tutorial anchors are pinned to the picture and to the
// woofer's box, so both must exist before buildTutorials, and the notice goes in last so that it
// lies above everything added before it.
void OV3DSurroundViewController::buildScene(ui::View& root) {
    buildHeader(root);
    Constraints constraints;
    threeDView = place(root, std::make_shared<OV3DView>(ui::Rect{0, 0, kPictureSize, kPictureSize}));
    surroundTutorView = place(root, std::make_shared<OVCustomBackgroundView>());
    surroundTutorLabel = label(*surroundTutorView, 11, ui::TextAlignment::Center);
    surroundTutorLabel->setTextColor(ui::Color::black());
    // Down the left side: the picture starts at 64 + 6 = 70 and ends at 450, and the hint box
    // follows 20 points lower, from 470 to 498. The hint shares the picture's centre line and
    // width, so the two stay aligned if the picture moves.
    constraints.insert(
        constraints.end(),
        {
            threeDView->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 12),
            threeDView->topAnchor().constraintEqualToAnchor(root.topAnchor(), kHeaderHeight + 6),
            surroundTutorView->centerXAnchor().constraintEqualToAnchor(threeDView->centerXAnchor()),
            surroundTutorView->topAnchor().constraintEqualToAnchor(threeDView->bottomAnchor(), 20),
            surroundTutorLabel->leadingAnchor().constraintEqualToAnchor(surroundTutorView->leadingAnchor(), 8),
            surroundTutorLabel->trailingAnchor().constraintEqualToAnchor(surroundTutorView->trailingAnchor(), -8),
            surroundTutorLabel->centerYAnchor().constraintEqualToAnchor(surroundTutorView->centerYAnchor()),
            surroundTutorLabel->heightAnchor().constraintEqualToConstant(16),
        });
    // The frame passed to the constructor is only a starting value; these constraints are what
    // keep the picture square at the same size.
    size(constraints, *threeDView, kPictureSize, kPictureSize);
    size(constraints, *surroundTutorView, kPictureSize, 28);
    // Activated in one go after the views involved are in the tree, since a constraint between two
    // views needs a common ancestor.
    ui::LayoutConstraint::activateConstraints(constraints);
    buildSpeakerGroups(root);
    buildTutorials(root);
    // Must stay the last step: a view placed after it would show through on top of the notice.
    buildDeviceVolumeNotice(root);
}

// Lays the header out as a chain from the left, each item pinned to the one before, with Done
// pinned to the right edge on its own. Widening one item pushes the later ones towards Done.
void OV3DSurroundViewController::buildHeader(ui::View& root) {
    Constraints constraints;
    threeDButton =
        place(root, std::make_shared<OVButtonBackgroundView>(ui::Rect{0, 0, kSurroundButtonSize, kSurroundButtonSize}));
    threeDButton->setButtonType(ui::ButtonType::Toggle);
    threeDButton->setBordered(false);
    // Both state colours are cleared, so switching the button on or off paints no background
    // behind it.
    threeDButton->setActiveBackgroundColor(ui::Color::clear());
    threeDButton->setDeactiveBackgroundColor(ui::Color::clear());
    // The target is passed as a plain pointer to the panel, here and for the other buttons of the
    // scene. The panel holds these buttons in its members and has to be alive for each click they
    // send.
    threeDButton->setTarget(this);
    threeDButton->setAction(ui::Action("threeDButtonTapped:", &OV3DSurroundViewController::threeDButtonTapped));
    surroundLabel = label(root, 13);
    intensityLabel = label(root, 13, ui::TextAlignment::Right);
    // An empty holder of the slider's size; no slider is put into it here. Its constraints keep
    // the row in place whether or not it has content.
    gradientSliderContainer = place(root, std::make_shared<ui::View>(ui::Rect{0, 0, 220, 22}));
    highQualityButton = place(root, std::make_shared<OVControlBoostButton>(ui::Rect{0, 0, 20, 20}));
    highQualityButton->setButtonType(ui::ButtonType::Switch);
    highQualityButton->setTarget(this);
    highQualityButton->setAction(
        ui::Action("highQualityButtonTapped:", &OV3DSurroundViewController::highQualityButtonTapped));
    highQualityLabel = label(root, 13);
    // Pinned to the lower left corner of the quality switch, so it keeps pointing there when the
    // row shifts.
    highQualtyTutorial = anchor(root);
    doneButton = place(root, std::make_shared<OVSmallStrokeButton>(ui::Rect{0, 0, 86, 30}));
    doneButton->setTarget(this);
    doneButton->setAction(ui::Action("didTapOnDone:", &OV3DSurroundViewController::didTapOnDone));

    ui::View& button = *threeDButton;
    // At a width of 800 the row reads: button 24 to 64, name 76 to 206, intensity name 218 to 288,
    // slider 300 to 520, quality switch 548 to 568, its label 574 to 664, Done 690 to 776. That
    // leaves 26 points before Done. The button's centre is at 12 + 20 = 32, half the header
    // height, and the rest of the row is centred on it.
    constraints.insert(
        constraints.end(),
        {
            button.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 24),
            button.topAnchor().constraintEqualToAnchor(root.topAnchor(), 12),
            surroundLabel->leadingAnchor().constraintEqualToAnchor(button.trailingAnchor(), 12),
            surroundLabel->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
            intensityLabel->leadingAnchor().constraintEqualToAnchor(surroundLabel->trailingAnchor(), 12),
            intensityLabel->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
            gradientSliderContainer->leadingAnchor().constraintEqualToAnchor(intensityLabel->trailingAnchor(), 12),
            gradientSliderContainer->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
            highQualityButton->leadingAnchor().constraintEqualToAnchor(gradientSliderContainer->trailingAnchor(), 28),
            highQualityButton->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
            highQualityLabel->leadingAnchor().constraintEqualToAnchor(highQualityButton->trailingAnchor(), 6),
            highQualityLabel->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
            highQualtyTutorial->leadingAnchor().constraintEqualToAnchor(highQualityButton->leadingAnchor()),
            highQualtyTutorial->topAnchor().constraintEqualToAnchor(highQualityButton->bottomAnchor()),
            doneButton->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor(), -24),
            doneButton->centerYAnchor().constraintEqualToAnchor(button.centerYAnchor()),
        });
    size(constraints, button, kSurroundButtonSize, kSurroundButtonSize);
    size(constraints, *surroundLabel, 130, 18);
    size(constraints, *intensityLabel, 70, 18);
    size(constraints, *gradientSliderContainer, 220, 22);
    size(constraints, *highQualityButton, 20, 20);
    size(constraints, *highQualityLabel, 90, 18);
    size(constraints, *highQualtyTutorial, 1, 1);
    size(constraints, *doneButton, 86, 30);
    ui::LayoutConstraint::activateConstraints(constraints);
}

// Builds identical boxes in a loop and positions them afterwards by name. Each box gets its
// name-only and its slider views at once, so a change of mode can be made by hiding views and
// changing constants instead of rebuilding.
void OV3DSurroundViewController::buildSpeakerGroups(ui::View& root) {
    Constraints constraints;
    // Each group's box with its name alone, or its name above a level slider with the read-out beside it.
    for (size_t index = 0; index < kGroupCount; ++index) {
        // Relies on the Group values running from 0 to kGroupCount - 1 without gaps, in step with
        // the groups_ array.
        const auto which = static_cast<Group>(index);
        SpeakerGroup& g = groups_[index];
        g.volumeControlView = place(root, std::make_shared<OVCustomBackgroundView>());
        ui::View& box = *g.volumeControlView;
        g.volumeControlLabel = label(box, 10);
        g.volumeSlider = place(box, std::make_shared<OVAdaptiveSlider>(ui::Rect{0, 0, 80, 16}));
        g.volumeSlider->setTrackHeight(3);
        g.volumeLabelView = place(box, std::make_shared<ui::View>());
        g.volumePercentLabel = label(*g.volumeLabelView, 9, ui::TextAlignment::Center);
        // The woofer keeps its slider in every mode and so gets no second, centred name label.
        // Code that goes over all groups has to expect hiddenLabel to be unset there.
        if (which != Group::Woofer) {
            g.hiddenLabel = label(box, 10);
            constraints.insert(constraints.end(),
                               {
                                   g.hiddenLabel->leadingAnchor().constraintEqualToAnchor(box.leadingAnchor(), 10),
                                   g.hiddenLabel->trailingAnchor().constraintEqualToAnchor(box.trailingAnchor(), -8),
                                   g.hiddenLabel->centerYAnchor().constraintEqualToAnchor(box.centerYAnchor()),
                                   g.hiddenLabel->heightAnchor().constraintEqualToConstant(14),
                               });
        }
        // Kept in the group because the height changes with the mode. It starts at the name-only
        // height, and the constant can be changed later without swapping the constraint.
        g.heightConstraint = box.heightAnchor().constraintEqualToConstant(kNameOnlyHeight);
        // In a box 46 points high the name takes 5 to 19 and the slider 24 to 40, so they fit one
        // above the other. At 30 points the slider would take 8 to 24 and run into the name, so
        // the slider has to be hidden at that height. Across a 140-point box the slider runs from
        // 10 to 140 - 8 - 38 - 8 = 86, and the read-out fills 94 to 132.
        constraints.insert(
            constraints.end(),
            {
                g.heightConstraint,
                g.volumeControlLabel->leadingAnchor().constraintEqualToAnchor(box.leadingAnchor(), 10),
                g.volumeControlLabel->trailingAnchor().constraintEqualToAnchor(box.trailingAnchor(), -8),
                g.volumeControlLabel->topAnchor().constraintEqualToAnchor(box.topAnchor(), 5),
                g.volumeControlLabel->heightAnchor().constraintEqualToConstant(14),
                g.volumeSlider->leadingAnchor().constraintEqualToAnchor(box.leadingAnchor(), 10),
                g.volumeSlider->trailingAnchor().constraintEqualToAnchor(g.volumeLabelView->leadingAnchor(), -8),
                g.volumeSlider->bottomAnchor().constraintEqualToAnchor(box.bottomAnchor(), -6),
                g.volumeSlider->heightAnchor().constraintEqualToConstant(16),
                g.volumeLabelView->trailingAnchor().constraintEqualToAnchor(box.trailingAnchor(), -8),
                g.volumeLabelView->centerYAnchor().constraintEqualToAnchor(g.volumeSlider->centerYAnchor()),
                g.volumeLabelView->widthAnchor().constraintEqualToConstant(38),
                g.volumeLabelView->heightAnchor().constraintEqualToConstant(16),
                g.volumePercentLabel->leadingAnchor().constraintEqualToAnchor(g.volumeLabelView->leadingAnchor()),
                g.volumePercentLabel->trailingAnchor().constraintEqualToAnchor(g.volumeLabelView->trailingAnchor()),
                g.volumePercentLabel->centerYAnchor().constraintEqualToAnchor(g.volumeLabelView->centerYAnchor()),
                g.volumePercentLabel->heightAnchor().constraintEqualToConstant(12),
            });
    }

    // Two columns: the left one hangs from the front-left box, the right one from the centre box beside it.
    ui::View& fl = *group(Group::FL).volumeControlView;
    ui::View& center = *group(Group::Center).volumeControlView;
    ui::View& fr = *group(Group::FR).volumeControlView;
    ui::View& rl = *group(Group::RL).volumeControlView;
    ui::View& rr = *group(Group::RR).volumeControlView;
    ui::View& tweeter = *group(Group::Tweeter).volumeControlView;
    ui::View& tweeter2 = *group(Group::Tweeter2).volumeControlView;
    ui::View& flss = *group(Group::FLSS).volumeControlView;
    ui::View& frss = *group(Group::FRSS).volumeControlView;
    ui::View& woofer = *group(Group::Woofer).volumeControlView;
    // From here on, constraints whose spacing depends on mode or centre support are kept in
    // members, so that their constants can be changed in place. Those without a member hold in
    // every layout.
    FLTopConstraint = fl.topAnchor().constraintEqualToAnchor(root.topAnchor(), 124);
    // The root's edge comes first, so the constant is a positive distance: 800 - 258 puts the left
    // column's right edge at 542.
    FLTrailingConstraint = root.trailingAnchor().constraintEqualToAnchor(fl.trailingAnchor(), 258);
    // This gap alone places the right column: its boxes take their left edges from the centre box,
    // directly or through it. The centre box must therefore stay in the layout even when it is
    // hidden.
    FLTrailingConstraintToCenter = center.leadingAnchor().constraintEqualToAnchor(fl.trailingAnchor(), 56);
    FLSSTopConstraint = flss.topAnchor().constraintEqualToAnchor(root.topAnchor(), 165);
    // The lower boxes are stacked upwards from the panel's bottom. With the woofer 46 high and the
    // others 30, the woofer spans 475 to 521, the RL box ends at 475 - 84 = 391 and starts at 361,
    // and the tweeter ends at 361 - 43 = 318. A taller panel moves this stack down while the FL
    // box keeps its distance from the top.
    TweeterBottomConstraint = rl.topAnchor().constraintEqualToAnchor(tweeter.bottomAnchor(), 43);
    RLBottomConstraint = woofer.topAnchor().constraintEqualToAnchor(rl.bottomAnchor(), 84);
    WooferBottomConstraint = root.bottomAnchor().constraintEqualToAnchor(woofer.bottomAnchor(), 36);
    // The right-hand boxes copy their tops from their partners on the left, so moving a left box
    // moves its row. FR is the exception: it hangs 12 points below the centre box.
    constraints.insert(constraints.end(), {
                                              FLTopConstraint,
                                              FLTrailingConstraint,
                                              FLTrailingConstraintToCenter,
                                              FLSSTopConstraint,
                                              TweeterBottomConstraint,
                                              RLBottomConstraint,
                                              WooferBottomConstraint,
                                              center.topAnchor().constraintEqualToAnchor(fl.topAnchor()),
                                              fr.leadingAnchor().constraintEqualToAnchor(center.leadingAnchor()),
                                              fr.topAnchor().constraintEqualToAnchor(center.bottomAnchor(), 12),
                                              flss.leadingAnchor().constraintEqualToAnchor(fl.leadingAnchor()),
                                              frss.leadingAnchor().constraintEqualToAnchor(center.leadingAnchor()),
                                              frss.topAnchor().constraintEqualToAnchor(flss.topAnchor()),
                                              tweeter.leadingAnchor().constraintEqualToAnchor(fl.leadingAnchor()),
                                              tweeter2.leadingAnchor().constraintEqualToAnchor(center.leadingAnchor()),
                                              tweeter2.topAnchor().constraintEqualToAnchor(tweeter.topAnchor()),
                                              rl.leadingAnchor().constraintEqualToAnchor(fl.leadingAnchor()),
                                              rr.leadingAnchor().constraintEqualToAnchor(center.leadingAnchor()),
                                              rr.topAnchor().constraintEqualToAnchor(rl.topAnchor()),
                                              woofer.leadingAnchor().constraintEqualToAnchor(fl.leadingAnchor()),
                                              woofer.trailingAnchor().constraintEqualToAnchor(center.trailingAnchor()),
                                          });
    // The woofer is left out because both of its edges are pinned to the columns. Its width
    // follows from them: 140 + 56 + 140 = 336 with the starting gap.
    for (ui::View* box : {&fl, &center, &fr, &rl, &rr, &tweeter, &tweeter2, &flss, &frss}) {
        constraints.push_back(box->widthAnchor().constraintEqualToConstant(kGroupWidth));
    }
    // The loop gave it the name-only height like the rest, but its slider is part of every layout
    // and needs the taller box.
    group(Group::Woofer).heightConstraint->setConstant(kLevelsHeight);
    ui::LayoutConstraint::activateConstraints(constraints);
}

// Places the balloon anchors relative to the picture and the woofer's box, so it must run after
// both are built.
void OV3DSurroundViewController::buildTutorials(ui::View& root) {
    Constraints constraints;
    spkrTutor = anchor(root);
    spkrTutor2 = anchor(root);
    fullBassTutor = anchor(root);
    // Zero is a placeholder until the panel sets the real distance. The second speaker anchor is
    // tied to this one 90 points higher, so a single constant moves both: at 252 the two sit at
    // 252 and 162.
    spkrTutorTopConstraint = spkrTutor->topAnchor().constraintEqualToAnchor(root.topAnchor(), 0);
    // Written from the root's bottom, so a larger constant lifts the anchor: 68 puts its lower end
    // at 557 - 68 = 489, beside the woofer's box.
    fullBassTutorBottomConstraint = root.bottomAnchor().constraintEqualToAnchor(fullBassTutor->bottomAnchor(), 0);
    ui::View& woofer = *group(Group::Woofer).volumeControlView;
    constraints.insert(constraints.end(),
                       {
                           spkrTutorTopConstraint,
                           fullBassTutorBottomConstraint,
                           spkrTutor->leadingAnchor().constraintEqualToAnchor(threeDView->leadingAnchor(), 300),
                           spkrTutor2->leadingAnchor().constraintEqualToAnchor(threeDView->leadingAnchor(), 320),
                           spkrTutor2->topAnchor().constraintEqualToAnchor(spkrTutor->topAnchor(), -90),
                           fullBassTutor->trailingAnchor().constraintEqualToAnchor(woofer.leadingAnchor()),
                       });
    for (ui::View* view : {spkrTutor.get(), spkrTutor2.get(), fullBassTutor.get()}) {
        size(constraints, *view, 1, 10);
    }
    ui::LayoutConstraint::activateConstraints(constraints);
}

// Builds a cover over the area below the header and a centred box on it with the message and its
// button. The header stays reachable, so the panel can still be closed while the notice is up.
void OV3DSurroundViewController::buildDeviceVolumeNotice(ui::View& root) {
    Constraints constraints;
    surroundDeviceVolumeControlTutorContainer = place(root, std::make_shared<OVCustomBackgroundView>());
    ui::View& container = *surroundDeviceVolumeControlTutorContainer;
    surroundDeviceVolumeControlTutorBackground = place(container, std::make_shared<OVCustomBackgroundView>());
    ui::View& backdrop = *surroundDeviceVolumeControlTutorBackground;
    // Kept in no member: the view tree alone holds it, since its text is set once here and does
    // not change with the panel's state.
    auto message = label(backdrop, 13, ui::TextAlignment::Center);
    message->setStringValue(
        localized("Your output device has volume controls of its own for each speaker. Set them all to the same "
                  "level for the best 3D surround."));
    // Both settings are needed for a message over several lines, as single-line mode would
    // override the wrapping.
    message->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
    message->setUsesSingleLineMode(false);
    surroundDeviceVolumeControlTutorButton = place(backdrop, std::make_shared<OVCustomButton>());
    surroundDeviceVolumeControlTutorButton->setTarget(this);
    surroundDeviceVolumeControlTutorButton->setAction(
        ui::Action("closeSurroundDeviceVolumeControlsTutorial:",
                   &OV3DSurroundViewController::closeSurroundDeviceVolumeControlsTutorial));
    ui::View& ok = *surroundDeviceVolumeControlTutorButton;
    // The cover is pinned on all four sides and so grows with the panel, while the box keeps its
    // size and stays centred. In the box's 128 points the message takes 20 to 60 and the button 84
    // to 112. The text is 440 - 2 × 24 = 392 points wide.
    constraints.insert(constraints.end(),
                       {
                           container.leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
                           container.trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
                           container.topAnchor().constraintEqualToAnchor(root.topAnchor(), kHeaderHeight),
                           container.bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
                           backdrop.centerXAnchor().constraintEqualToAnchor(container.centerXAnchor()),
                           backdrop.centerYAnchor().constraintEqualToAnchor(container.centerYAnchor()),
                           message->leadingAnchor().constraintEqualToAnchor(backdrop.leadingAnchor(), 24),
                           message->trailingAnchor().constraintEqualToAnchor(backdrop.trailingAnchor(), -24),
                           message->topAnchor().constraintEqualToAnchor(backdrop.topAnchor(), 20),
                           message->heightAnchor().constraintEqualToConstant(40),
                           ok.centerXAnchor().constraintEqualToAnchor(backdrop.centerXAnchor()),
                           ok.bottomAnchor().constraintEqualToAnchor(backdrop.bottomAnchor(), -16),
                       });
    size(constraints, backdrop, 440, 128);
    size(constraints, ok, 80, 28);
    ui::LayoutConstraint::activateConstraints(constraints);
}
