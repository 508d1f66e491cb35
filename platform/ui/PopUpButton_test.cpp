/*
 * Drives a pop-up button in a headless window by method calls, clicks and keys, and checks the
 * selection and the actions that arrive. The fixture supplies the window, the button and a Chooser
 * whose log tells the button's action from an item's own. Choices come from a scoped presenter
 * that answers at once, from direct calls, or from the real menu. The real menu holds up the
 * caller until it closes, so those tests queue their input for the event-tracking mode of the run
 * loop, where it is handled while the menu is open.
 */
#include "platform/ui/PopUpButton.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/RecordingCanvas.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// Records actions in the order they arrive. The button's entry reads the selected title during the
// action, so it also shows that the selection had already changed by then.
class Chooser : public Responder {
public:
    void buttonChose(PopUpButton* sender) { log.push_back("button:" + sender->titleOfSelectedItem()); }
    void itemChose(Control*) { log.push_back("item"); }
    std::vector<std::string> log;
};

class PopUpButtonTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        window_ = std::make_shared<Window>(Rect(0, 0, 300, 100), Window::kTitled);
        // Key presses go to the key window, which the keyboard test relies on.
        window_->makeKeyAndOrderFront();
        popUp_ = std::make_shared<PopUpButton>(Rect(10, 10, 150, 24));
        popUp_->setTarget(&chooser_);
        popUp_->setAction(Action("buttonChose:", &Chooser::buttonChose));
        window_->contentView()->addSubview(popUp_);
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<PopUpButton> popUp_;
    Chooser chooser_;
};

TEST_F(PopUpButtonTest, ItemsAreFoundAndSelectedByTitleAndTag) {
    popUp_->addItemsWithTitles({"Name", "Artist", "Date Added"});
    EXPECT_EQ(popUp_->indexOfSelectedItem(), 0); // adding to an empty pop-up selects the first
    popUp_->itemAtIndex(2)->setTag(7);
    EXPECT_TRUE(popUp_->selectItemWithTag(7));
    EXPECT_EQ(popUp_->titleOfSelectedItem(), "Date Added");
    EXPECT_FALSE(popUp_->selectItemWithTag(99));
    EXPECT_EQ(popUp_->indexOfSelectedItem(), 2);
    popUp_->insertItemWithTitle("Album", 1);
    EXPECT_EQ(popUp_->indexOfSelectedItem(), 3); // the selection follows its item
    popUp_->addItemWithTitle("Name");            // titles are unique: the old one goes
    EXPECT_EQ(popUp_->itemTitles(), (std::vector<std::string>{"Album", "Artist", "Date Added", "Name"}));
    // Before "Name" was added again, "Date Added" was selected at 3. Removing the old "Name" at 0
    // moved the selection to 2, and appending the new one at 3 left it there.
    EXPECT_EQ(popUp_->titleOfSelectedItem(), "Date Added");
    popUp_->removeAllItems();
    EXPECT_EQ(popUp_->indexOfSelectedItem(), PopUpButtonCell::kNoSelection);
    EXPECT_EQ(popUp_->selectedItem(), nullptr);
}

TEST_F(PopUpButtonTest, AClickPresentsTheItemsAndSendsTheChoice) {
    popUp_->addItemsWithTitles({"Name", "Artist"});
    int shown = 0;
    // Held by pointer so that the scope can be ended in the middle of the test.
    auto presenter = std::make_unique<PopUpButton::ScopedMenuPresenter>([&](PopUpButton& button) {
        ++shown;
        return button.indexOfItemWithTitle("Artist");
    });
    // The point is given in the button, halfway down its height of 24, and converted to window
    // coordinates for the click.
    headless().click(*window_, popUp_->convertPointToView({20, 12}, nullptr));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(chooser_.log, std::vector<std::string>{"button:Artist"});
    // An item with its own action sends that instead; a disabled one cannot be chosen.
    popUp_->itemAtIndex(0)->setAction(Action("itemChose:", &Chooser::itemChose));
    popUp_->itemAtIndex(0)->setTarget(&chooser_);
    popUp_->chooseItemAtIndex(0);
    EXPECT_EQ(chooser_.log.back(), "item");
    popUp_->itemAtIndex(1)->setEnabled(false);
    popUp_->chooseItemAtIndex(1);
    // Still 0 from the choice before, since the disabled item was refused without touching the
    // selection.
    EXPECT_EQ(popUp_->indexOfSelectedItem(), 0);
    // Dismissed: nothing.
    presenter.reset(); // the old scope goes first, or it would restore its predecessor over the new one
    presenter =
        std::make_unique<PopUpButton::ScopedMenuPresenter>([](PopUpButton&) { return PopUpButtonCell::kNoSelection; });
    EXPECT_FALSE(popUp_->popUp());
    // The two entries are the click and the item's own action; neither the refused item nor the
    // dismissed menu added one.
    EXPECT_EQ(chooser_.log.size(), 2u);
}

TEST_F(PopUpButtonTest, WithoutAPresenterTheItemsShowAsAMenu) {
    popUp_->addItemsWithTitles({"Name", "Artist", "Album"});
    popUp_->itemAtIndex(2)->setEnabled(false);
    popUp_->selectItemAtIndex(1);
    Menu* shown = nullptr;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        Menu::kDidBeginTrackingNotification, nullptr, nullptr, [&](const fnd::NotificationCenter::Notification& n) {
            // The notification carries the menu as an untyped const pointer. showMenu owns that
            // menu, so the pointer is to be used only while popUp is running.
            shown = static_cast<Menu*>(const_cast<void*>(n.object));
        });
    // Queued before popUp is called, because popUp does not return until the menu is done. The
    // tracking mode keeps the block waiting until the menu runs its own loop.
    fnd::RunLoop::main().perform(
        [&] {
            // A failed ASSERT here leaves only the block, not the test around it.
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ(shown->numberOfItems(), 3);
            EXPECT_EQ(shown->itemAtIndex(1)->state(), MenuItem::kOnState); // the selection is marked
            EXPECT_FALSE(shown->itemAtIndex(2)->isEnabled());
            // Clicks the middle of the first row in the menu's own window, which moves the choice
            // from "Artist" to "Name".
            headless().click(*shown->window(), shown->rectOfItemAtIndex(0).center());
        },
        {fnd::kEventTrackingRunLoopMode});
    EXPECT_TRUE(popUp_->popUp());
    EXPECT_EQ(popUp_->titleOfSelectedItem(), "Name");
    EXPECT_EQ(chooser_.log, std::vector<std::string>{"button:Name"});
}

TEST_F(PopUpButtonTest, SpaceOnTheFocusedButtonOpensItsMenuAtTheCheckedItem) {
    popUp_->addItemsWithTitles({"Name", "Artist", "Album", "Date Added"});
    popUp_->selectItemAtIndex(1);
    // The space key goes to the first responder, so without focus the rest of the test would mean
    // nothing.
    ASSERT_TRUE(window_->makeFirstResponder(popUp_.get()));
    std::vector<std::string> highlighted;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        Menu::kDidBeginTrackingNotification, nullptr, nullptr, [&](const fnd::NotificationCenter::Notification& n) {
            auto* shown = static_cast<Menu*>(const_cast<void*>(n.object));
            fnd::RunLoop::main().perform(
                [&, shown] {
                    MenuItem* item = shown->highlightedItem();
                    highlighted.push_back(item ? item->title() : "");
                    if (highlighted.size() == 1) {
                        headless().pressKey(KeyCodes::kDownArrow);
                        headless().pressKey(KeyCodes::kReturn);
                    } else {
                        headless().typeText("d"); // letters pick an item in a pop-up's menu too
                        headless().pressKey(KeyCodes::kReturn);
                    }
                },
                {fnd::kEventTrackingRunLoopMode});
        });
    headless().pressKey(KeyCodes::kSpace, " ");
    EXPECT_EQ(popUp_->titleOfSelectedItem(), "Album");
    // A click opens it too, but the pointer, not the checked item, says where the user is.
    headless().click(*window_, popUp_->convertPointToView({20, 12}, nullptr));
    EXPECT_EQ(highlighted, (std::vector<std::string>{"Artist", ""}));
    EXPECT_EQ(popUp_->titleOfSelectedItem(), "Date Added");
    EXPECT_EQ(chooser_.log, (std::vector<std::string>{"button:Album", "button:Date Added"}));
}

TEST_F(PopUpButtonTest, APullDownShowsItsFirstItemWhateverIsChosen) {
    popUp_->setPullsDown(true);
    popUp_->addItemsWithTitles({"Sort", "By Name", "By Date"});
    auto icon = Image::blank({12, 12});
    popUp_->itemAtIndex(0)->setImage(icon);
    popUp_->selectItemAtIndex(2);
    EXPECT_EQ(popUp_->popUpCell()->faceItem()->title(), "Sort");
    EXPECT_EQ(popUp_->popUpCell()->attributedTitle().string(), "Sort");
    RecordingCanvas canvas;
    GraphicsContext context(canvas, true);
    GraphicsContext::Scope scope(context);
    popUp_->drawRect(popUp_->bounds());
    auto images = canvas.operations(RecordingCanvas::Operation::Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect.minX(), PopUpButtonCell::kTitleInset);
    auto texts = canvas.operations(RecordingCanvas::Operation::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Sort");
}

} // namespace
} // namespace ui
