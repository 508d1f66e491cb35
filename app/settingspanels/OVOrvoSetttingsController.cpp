/*
 * Registers a storyboard of four scenes and builds the container view in which two of them are
 * embedded. The embed segues join the halves: each names its source and destination and carries a
 * function that finds the container view in the running controller. loadView creates these
 * containers, and prepareForSegue picks up the embedded controllers by segue identifier, keeping
 * weak references so that it does not prolong their lives.
 */
#include "app/settingspanels/OVOrvoSetttingsController.h"

#include "app/controls/OVCustomBackgroundView.h"
#include "app/settingspanels/OVOrvoLogoSettingController.h"
#include "app/settingspanels/OVShareSettingController.h"
#include "app/settingspanels/OVShareUIController.h"

#include "platform/ui/Storyboard.h"
#include "platform/ui/StoryboardSegue.h"

namespace {

constexpr ui::Color kBackgroundColor = ui::Color::rgb(35.0 / 256, 37.0 / 256, 41.0 / 256, 1.0);

using Container = OVOrvoSetttingsController;

ui::Storyboard::Segue embedSegue(const char* identifier, const char* destination,
                                 std::shared_ptr<ui::View> Container::*container) {
    ui::Storyboard::Segue segue;
    segue.source = Container::kSceneIdentifier;
    segue.identifier = identifier;
    segue.destination = destination;
    segue.kind = ui::StoryboardSegue::Kind::Embed;
    // The container is looked up when this function is called, not here: the member pointer is
    // captured now, while the view it leads to does not exist before loadView. A source of another
    // class gives null.
    segue.container = [container](ui::ViewController& source) -> ui::View* {
        auto* page = dynamic_cast<Container*>(&source);
        return page ? (page->*container).get() : nullptr;
    };
    return segue;
}

} // namespace

OVOrvoSetttingsController::OVOrvoSetttingsController() = default;
OVOrvoSetttingsController::~OVOrvoSetttingsController() = default;

void OVOrvoSetttingsController::registerStoryboard() {
    ui::Storyboard::registerStoryboard(kStoryboardName, [](ui::Storyboard& board) {
        board.addScene(kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVOrvoSetttingsController>();
        });
        board.addScene(kLogoSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVOrvoLogoSettingController>();
        });
        board.addScene(kShareSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVShareSettingController>();
        });
        board.addScene(OVShareUIController::kSceneIdentifier, [](ui::Storyboard&) -> std::shared_ptr<ui::Responder> {
            return std::make_shared<OVShareUIController>();
        });
        board.addSegue(embedSegue(kLogoSegueIdentifier, kLogoSceneIdentifier, &Container::logoContainer));
        board.addSegue(embedSegue(kShareSegueIdentifier, kShareSceneIdentifier, &Container::shareContainer));
        board.setInitialScene(kSceneIdentifier);
    });
}

void OVOrvoSetttingsController::loadView() {
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kWidth, kLogoHeight + kShareHeight});
    root->setBackgroundColor(kBackgroundColor);
    logoContainer = std::make_shared<ui::View>(ui::Rect{0, kShareHeight, kWidth, kLogoHeight});
    // The y axis grows upward, so the logo starts at y = 420 of 620. The flexible lower margin
    // keeps it 200 points high along the top edge while the share area takes up the change: at a
    // height of 700 the share area is 500 high and the logo starts at y = 500.
    logoContainer->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kMinYMargin);
    shareContainer = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kShareHeight});
    shareContainer->setAutoresizingMask(ui::View::kWidthSizable | ui::View::kHeightSizable);
    root->addSubview(logoContainer);
    root->addSubview(shareContainer);
    setView(root);
}

void OVOrvoSetttingsController::prepareForSegue(ui::StoryboardSegue& segue, ui::ActionTarget* sender) {
    OVPagePanel::prepareForSegue(segue, sender);
    if (segue.identifier() == kLogoSegueIdentifier) {
        // The cast gives null for a destination of another class, which empties the reference; the
        // share branch works alike.
        logoSettingsController_ = std::dynamic_pointer_cast<OVOrvoLogoSettingController>(segue.destinationController());
    } else if (segue.identifier() == kShareSegueIdentifier) {
        shareSettingsController_ = std::dynamic_pointer_cast<OVShareSettingController>(segue.destinationController());
    }
}
