// Writes the preset browser in its looks as PNG files for a person to look at, on the headless window server: the
// list dropped under the equalizer's header with the panel (each tab, edit mode), the preset outline's tree in an
// outline of the list's size for each filter and mode (all, the user's, favourites, edit mode, export mode with marks
// and with nothing to export, the earlier edition's import row) and the import notice, each in a fresh equalizer panel
// world (factory "Device" active and "Rock", the computer's "Jazz", the user's "Mine"; "Rock" edited for the
// headphones, "Rock" and "Mine" favourites); then the title bar's profile list and the save options in every look of
// `eqpanelstest::profileWindowsStates()`, which their snapshot tests compare too.
//
// Usage: orvo_eqpanels_preset_gallery <folder>

#include "app/effectspanels/OVEqualizerVM.h"
#include "app/eqpanels/OVEqPresetViewController.h"
#include "app/eqpanels/OVEqualizerViewController.h"
#include "app/eqpanels/OVPresetAlertController.h"
#include "app/eqpanels/OVPresetOutlineDataSource.h"
#include "app/eqpanels/testsupport/EqualizerPanelWorld.h"
#include "app/eqpanels/testsupport/ProfileWindowsWorld.h"
#include "app/presets/OVPresetStore.h"
#include "app/settings/OVDefaults.h"
#include "app/settings/OVSettingsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObject.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/Window.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The list's outline: as wide as the list and as high as its rows' part.
constexpr double kOutlineWidth = 300;
constexpr double kOutlineHeight = 269;

struct OutlineState {
    std::string name;
    std::function<void(OVPresetOutlineDataSource&)> set;
};

// The world's store made to show every kind of row: an edited factory preset and favourites of both kinds.
void prepareStore(eqpanelstest::EqualizerPanelWorld& world) {
    OVSettingsStore& store = world.effects().effects().store();
    OVPresetStore& presets = world.effects().effects().presets();
    presets.presetRecord("rock")->setValue("history", fnd::Value{{"headphone", fnd::Value{{"2", 1.0}}}});
    presets.presetRecord("rock")->setValue("isfavorite", true);
    presets.presetRecord("Custom-mine")->setValue("isfavorite", true);
    store.save();
}

std::vector<OutlineState> outlineStates() {
    return {
        {"list-all", [](OVPresetOutlineDataSource&) {}},
        {"list-my", [](OVPresetOutlineDataSource& source) { source.presetListFilter = OVPresetListFilter::user; }},
        {"list-favourites",
         [](OVPresetOutlineDataSource& source) { source.presetListFilter = OVPresetListFilter::favorites; }},
        {"list-edit", [](OVPresetOutlineDataSource& source) { source.isEditMode = true; }},
        {"list-export-marked",
         [](OVPresetOutlineDataSource& source) {
             source.isExportMode = true;
             source.presetIdentifiersForExport = {"Custom-mine", "rock"};
         }},
        // The user's filter in a store without user presets: nothing to export.
        {"list-export-empty",
         [](OVPresetOutlineDataSource& source) {
             source.isExportMode = true;
             source.presetListFilter = OVPresetListFilter::user;
         }},
        {"list-import-row",
         [](OVPresetOutlineDataSource& source) {
             source.allowOrvoPresetImport = true;
             source.hasEarlierEditionPresets = [] { return true; };
             fnd::UserDefaults::standardUserDefaults()->setInteger(OVDefaults::kDidShowImportPresets, 1);
         }},
    };
}

bool writeOutlineState(const OutlineState& state, const std::filesystem::path& png) {
    eqpanelstest::EqualizerPanelWorld world;
    prepareStore(world);
    if (state.name == "list-export-empty") {
        world.effects().effects().presets().deletePresetRecord(
            world.effects().effects().presets().presetRecord("Custom-mine"));
        world.effects().effects().store().save();
    }
    OVPresetOutlineDataSource source;
    source.equalizerVM = std::make_shared<OVEqualizerVM>();
    source.hasEarlierEditionPresets = [] { return false; };
    state.set(source);
    auto window =
        std::make_shared<ui::Window>(ui::Rect(100, 100, kOutlineWidth, kOutlineHeight), ui::Window::kBorderless);
    auto outline = std::make_shared<ui::OutlineView>(ui::Rect(0, 0, kOutlineWidth, kOutlineHeight));
    auto column = std::make_shared<ui::TableColumn>("PresetColumn");
    column->setWidth(kOutlineWidth);
    outline->addTableColumn(column);
    outline->setOutlineTableColumn(column.get());
    outline->setIndentationPerLevel(0);
    // The list's body colour behind the rows.
    outline->setBackgroundColor(ui::Color::rgb(0.21484375, 0.25, 0.2734375));
    OVPresetOutlineDataSource::registerCellFactories(*outline);
    outline->setDataSource(&source);
    outline->setDelegate(&source);
    window->contentView()->addSubview(outline);
    source.rebuildPresetNodes();
    source.reloadAndExpand(*outline);
    // The outline takes its rows' height; in the list it hangs from the top of its scroller.
    outline->setFrameOrigin(ui::Point(0, kOutlineHeight - outline->frame().height()));
    window->makeKeyAndOrderFront();
    window->displayIfNeeded();
    const bool written = bool(window->writePNG(png.string()));
    outline->setDataSource(nullptr);
    outline->setDelegate(nullptr);
    window->orderOut();
    return written;
}

// The list as the preset button drops it under the equalizer's header, drawn with the panel: a tab chosen, edit mode
// or not.
struct ListState {
    std::string name;
    int64_t tab = 0;
    bool edit = false;
};

bool writeListState(const ListState& state, const std::filesystem::path& png) {
    eqpanelstest::EqualizerPanelWorld world;
    prepareStore(world);
    const std::shared_ptr<OVEqualizerViewController> panel = world.showPanel();
    if (!panel) {
        return false;
    }
    world.movePanelAlone();
    panel->openPresetList();
    const std::shared_ptr<OVEqPresetViewController> list = panel->presetListVC();
    if (!list) {
        return false;
    }
    // As the tabs' clicks choose them.
    if (state.tab == 1) {
        list->selectPresetFilterUserPresets(nullptr);
    } else if (state.tab == 2) {
        list->selectPresetFilterFavoritePresets(nullptr);
    }
    if (state.edit) {
        list->editButtonClick(nullptr);
    }
    world.advance(1.0);
    return bool(world.renderPanelAlone().writePNG(png.string()));
}

// The notice the import reveal shows, in front as it is made.
bool writeImportAlert(const std::filesystem::path& png) {
    eqpanelstest::EqualizerPanelWorld world;
    OVPresetAlertController::registerNib();
    auto alert = OVPresetAlertController::makeWithDescription("Your Orvo 2 presets are\nsuccessfully imported.");
    ui::Window* window = alert ? alert->window().get() : nullptr;
    if (!window) {
        return false;
    }
    window->contentView()->layoutSubtreeIfNeeded();
    window->display();
    const bool written = bool(window->writePNG(png.string()));
    window->orderOut();
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool written = true;
    for (const OutlineState& state : outlineStates()) {
        const std::filesystem::path png = folder / (state.name + ".png");
        if (!writeOutlineState(state, png)) {
            std::fprintf(stderr, "could not write %s\n", png.c_str());
            written = false;
        }
    }
    for (const ListState& state :
         {ListState{"panel-list-all", 0, false}, ListState{"panel-list-my", 1, false},
          ListState{"panel-list-favourites", 2, false}, ListState{"panel-list-edit", 0, true}}) {
        const std::filesystem::path png = folder / (state.name + ".png");
        if (!writeListState(state, png)) {
            std::fprintf(stderr, "could not write %s\n", png.c_str());
            written = false;
        }
    }
    // The title bar's profile list and the save options, each state in a fresh world of their own.
    for (const eqpanelstest::ProfileWindowsState& state : eqpanelstest::profileWindowsStates()) {
        eqpanelstest::ProfileWindowsWorld world;
        const std::filesystem::path png = folder / (state.name + ".png");
        if (!state.show(world).writePNG(png.string())) {
            std::fprintf(stderr, "could not write %s\n", png.c_str());
            written = false;
        }
    }
    const std::filesystem::path alert = folder / "import-alert.png";
    if (!writeImportAlert(alert)) {
        std::fprintf(stderr, "could not write %s\n", alert.c_str());
        written = false;
    }
    return written ? 0 : 1;
}
