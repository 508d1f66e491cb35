#pragma once

// The search pop-over in a headless key window over `SearchWorld`'s fakes, in a temporary home (its own user
// defaults, so the recent lists start empty), with the program's pictures lent to it. Header only: the tests and the
// gallery include it, each with the UI test support linked.

#include "app/controls/OVCustomTableView.h"
#include "app/musicviews/OVMusicListTableCell.h"
#include "app/musicviews/OVPlayerViewControllerFakes.h"
#include "app/search/OVSearchController.h"
#include "app/search/testsupport/SearchWorld.h"
#include "app/settings/testsupport/TemporaryHome.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/UiTest.h"

#include <memory>
#include <string>

namespace search::test {

// Records whether the pop-over was asked to hide.
struct RecordingSearchDelegate {
    int hides = 0;
};

class SearchControllerTest : public ui::test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        const std::string resources = programResourcePath();
        home_ = std::make_unique<settings::test::TemporaryHome>();
        lendImages(resources, home_->bundlePath());
        // The song rows paint the player's state themselves at every redraw; they read the same fake player.
        OVMusicListTableCell::setPlayerStateProvider([this] {
            return OVMusicListTableCell::PlayerState{world_.activeItem, world_.playing};
        });
    }
    void TearDown() override {
        controller_.reset();
        if (window_) {
            window_->orderOut();
        }
        window_.reset();
        runMainQueue();
        OVMusicListTableCell::setPlayerStateProvider(nullptr);
        home_.reset();
        UiTest::TearDown();
    }

    // The pop-over's content in a key window of its size; the world's answers as set before.
    OVSearchController& show() {
        controller_ = std::make_shared<OVSearchController>(world_.services());
        controller_->setHidePopover([delegate = delegate_] { ++delegate->hides; });
        window_ = std::make_shared<ui::Window>(
            ui::Rect{100, 100, OVSearchController::kWidth, OVSearchController::kHeight}, ui::Window::kTitled);
        window_->setContentViewController(controller_);
        window_->makeKeyAndOrderFront();
        world_.mainWindow = window_;
        runMainQueue();
        return *controller_;
    }
    static void runMainQueue() {
        for (int i = 0; i < 4; ++i) {
            fnd::RunLoop::main().runOnce();
        }
    }
    // The user's typing: the field's text changes and tells the controller.
    void type(const std::string& text) {
        controller_->searchField->setStringValue(text);
        controller_->searchFieldTextDidChange();
    }
    OVCustomTableView& table() { return *controller_->tableView.lock(); }
    ui::View* cellAt(int row) {
        table().layoutVisibleRows();
        return table().viewAtColumn(0, row, false);
    }
    // The library search's two steps answered: the Music library's songs, then the stored items.
    void answerLibrary(size_t index, SearchWorld::Items songs, SearchWorld::Items stored) {
        SearchWorld::answer(world_.librarySearches, index, std::move(songs));
        if (!world_.storeSearches.empty()) {
            SearchWorld::answer(world_.storeSearches, world_.storeSearches.size() - 1, std::move(stored));
        }
    }

    SearchWorld world_;
    std::shared_ptr<RecordingSearchDelegate> delegate_ = std::make_shared<RecordingSearchDelegate>();
    std::shared_ptr<OVSearchController> controller_;
    std::shared_ptr<ui::Window> window_;
    std::unique_ptr<settings::test::TemporaryHome> home_;
};

} // namespace search::test
