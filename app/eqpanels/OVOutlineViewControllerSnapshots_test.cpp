/*
 * Draws the preset outline in several states and compares each picture with a stored PNG. A Look
 * pairs the picture's name with a function that brings a Scene into the wanted state. For each
 * look the test builds a new Scene, runs that function, lets the world's clock and the main run
 * loop move on, and then renders. The new Scene keeps the modes, marks and filter of one look out
 * of the next.
 */
#include "app/eqpanels/OVOutlineViewController.h"

#include "app/controls/OVCustomButton.h"
#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVPresetBackgroundView.h"
#include "app/eqpanels/OVPresetEditTableCellView.h"
#include "app/eqpanels/OVPresetExportCell.h"
#include "app/eqpanels/OVPresetNode.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/presets/OVEQPreset.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/testsupport/SnapshotComparison.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using eqpanelstest::EqualizerPanelWorld;

// Without the macro the result is a bare file name, which is resolved against the working
// directory of the test run.
std::string reference(const std::string& name) {
#ifdef ORVO_EQPANELS_SNAPSHOTS
    return std::string(ORVO_EQPANELS_SNAPSHOTS) + "/" + name + ".png";
#else
    return name + ".png";
#endif
}

// Text rendering differs a little between library versions.
constexpr ui::test::SnapshotTolerance kTolerance{24, 900};

// The empty bodies let the controller call its delegate without changing anything in the picture.
struct Host : OVPresetOutlineViewDelegate {
    void collapseEqualizerView() override {}
    void outlineViewSingleClick() override {}
    void exitPresetEditMode() override {}
};

// The outline on the browser's backdrop, as the equalizer panel shows it.
struct Scene {
    Scene() {
        auto& store = world.effects().effects().presets();
        // Alpha is the row that gets renamed, and Old One is the imported preset for the reveal.
        // Mine and Rock, which the looks also use, come with the world.
        for (const auto& [identifier, name, type] : std::vector<std::tuple<std::string, std::string, OVEQPresetType>>{
                 {"Custom-alpha", "Alpha", OVEQPresetType::user},
                 {"Custom-old", "Old One", OVEQPresetType::imported}}) {
            store.installPreset(
                fnd::Value{{"PresetIdentifier", identifier},
                           {"PresetName", name},
                           {"PresetVersion", "1"},
                           {"PresetGainList", fnd::Value{{"CommonPresetValues", fnd::Value{{"2", 1.0}}}}}},
                type);
        }
        controller = std::make_shared<OVOutlineViewController>();
        controller->equalizerVM = std::make_shared<OVEqualizerVM>();
        controller->setDelegate(host);
        controller->allowOrvoPresetImport = true;
        // Reads the flag at each call, so a look can still change it after construction. The
        // lambda holds this Scene's address, so the Scene must stay where it was built.
        controller->hasEarlierEditionPresets = [this] { return earlier; };
        window = std::make_shared<ui::Window>(ui::Rect{0, 0, 300, 269}, ui::Window::kBorderless);
        auto backdrop = std::make_shared<OVPresetBackgroundView>(ui::Rect{0, 0, 300, 269});
        window->contentView()->addSubview(backdrop);
        controller->view()->setFrame({0, 0, 300, 269});
        backdrop->addSubview(controller->view());
        window->makeKeyAndOrderFront();
    }
    ui::Window& render() {
        // Layout comes first so that the drawing uses the final frames.
        window->contentView()->layoutSubtreeIfNeeded();
        window->display();
        return *window;
    }
    void mode(bool edit, bool exportMode) {
        // Both flags must be in place before setMode(), which builds the rows from them.
        controller->isEditMode = edit;
        controller->isExportMode = exportMode;
        controller->setMode();
        render();
    }
    int rowNamed(const std::string& name) {
        auto& outline = *controller->ovOutlineView();
        for (int row = 0; row < outline.numberOfRows(); ++row) {
            auto node = controller->nodeAtRow(row);
            // Groups are passed over, and the name compared is that of the preset behind the row,
            // not the text its cell shows. A name that is not listed gives -1.
            auto preset = node && !node->hasChildren() ? controller->presetForNode(*node) : nullptr;
            if (preset && preset->presetName() == name) {
                return row;
            }
        }
        return -1;
    }
    template <typename Cell> Cell* cellNamed(const std::string& name) {
        // Null when the row's cell is of another class than the one asked for, as with an export
        // cell outside export mode.
        return dynamic_cast<Cell*>(controller->ovOutlineView()->viewAtColumn(0, rowNamed(name), true));
    }

    // Declared first and so destroyed last: the controller and the window go before the stores
    // they work on.
    EqualizerPanelWorld world;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<OVOutlineViewController> controller;
    std::shared_ptr<ui::Window> window;
    bool earlier = false;
};

// Holds a function and not a finished scene, so that the loop can build the Scene just before it
// is used.
struct Look {
    std::string name;
    std::function<void(Scene&)> act;
};

// The looks the outline keeps: edit mode with a rename under way beside reset and delete rows, export mode with
// marks and with nothing to export, the import row, and the imported rows revealed under their notice.
TEST(OutlineSnapshotTest, TheOutlineKeepsItsLooks) {
    const std::vector<Look> looks = {
        {"outline-edit-rename",
         [](Scene& scene) {
             // Changed gains turn Rock into an edited factory preset, which edit mode lists with a
             // reset button.
             scene.world.setPresetGains("Rock", {{"2", 6.0f}});
             fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
             scene.mode(true, false);
             const int row = scene.rowNamed("Alpha");
             // A click would set this index itself. The look starts the rename directly, so it has
             // to name the row first.
             scene.controller->previousSelectedPresetIndex = row;
             scene.controller->beginRenamingRow(row);
         }},
        {"outline-export-marked",
         [](Scene& scene) {
             scene.mode(false, true);
             if (auto* cell = scene.cellNamed<OVPresetExportCell>("Mine")) {
                 scene.controller->selectPresetRepresentedByCellView(*cell);
             }
         }},
        {"outline-export-empty",
         [](Scene& scene) {
             // The favourites filter has no preset to list here, which leaves the export row
             // without anything to mark.
             scene.controller->presetListFilter = OVPresetListFilter::favorites;
             scene.mode(false, true);
         }},
        {"outline-import-row",
         [](Scene& scene) {
             // Has to come before mode(), because the import row is decided while the rows are
             // being built.
             scene.earlier = true;
             scene.mode(false, false);
         }},
        {"outline-import-reveal",
         [](Scene& scene) {
             fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 0);
             scene.mode(false, false);
             scene.controller->showImportedPresets();
             // The reveal waits a fifth of a second, so 0.3 is past it. The run loop turn then
             // lets the due work run.
             scene.world.advance(0.3);
             fnd::RunLoop::main().runOnce();
         }},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        Scene scene;
        look.act(scene);
        // One more second lets running animations reach their end, so the picture does not depend
        // on timing.
        scene.world.advance(1.0);
        fnd::RunLoop::main().runOnce();
        EXPECT_TRUE(ui::test::matchesSnapshot(scene.render(), reference(look.name), kTolerance));
        // The notice is a window of its own and does not appear in the scene's picture, so it is
        // compared separately.
        if (look.name == "outline-import-reveal") {
            auto alert = scene.controller->presetImportAlert();
            ASSERT_TRUE(alert && alert->window());
            alert->window()->display();
            EXPECT_TRUE(ui::test::matchesSnapshot(*alert->window(), reference("outline-import-notice"), kTolerance));
        }
    }
}

} // namespace
