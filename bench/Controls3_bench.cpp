// Drawing cost of the product's buttons, switches and state-painted lists: a 900 × 600 panel of 40 buttons and
// switches drawn with cairo at rest and with every control hovered, and a 200-row list of state cells scrolled by
// one page and drawn, per iteration.

#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVCustomTableView.h"
#include "app/controls/OVDualColorButton.h"
#include "app/controls/OVFillButton.h"
#include "app/controls/OVGradientButton.h"
#include "app/controls/OVRowViewState.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextButton.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVTwoStateSwitch.h"
#include "app/controls/OVUnderlineButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/CairoCanvas.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableColumn.h"
#include "platform/ui/TextField.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a panel of controls or a scrolling table once, outside the timed loop, then measures
// clearing a cairo canvas and drawing the view tree into it. makeButtonPanel returns the panel and
// also passes its controls back through a vector, so the hover variant can send an event to each
// before timing starts. StateRows answers the table's questions about row count and cells, and
// takes its cells from a factory registered on the table under the same identifier. Both
// benchmarks draw through drawInto, which assumes a canvas kHeight high.
constexpr double kWidth = 900;
constexpr double kHeight = 600;

// The static's initializer runs on the first call only, so repeated benchmark runs share one
// headless application instead of replacing it.
void ensureApplication() {
    static const bool made = [] {
        ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
        return true;
    }();
    (void)made;
}

void drawInto(ui::Canvas& canvas, ui::View& view) {
    ui::GraphicsContext context(canvas);
    ui::GraphicsContext::Scope scope(context);
    // Flips the y axis, because the views count upwards from the bottom while the canvas counts
    // downwards: y becomes 600 - y, so a control's lower edge at 40 lands at 560.
    canvas.setTransform({1, 0, 0, -1, 0, kHeight});
    view.drawHierarchy(context, view.bounds());
}

// Five rows of eight 100 × 40 cells, cycling through eight kinds of button and switch.
std::shared_ptr<ui::View> makeButtonPanel(std::vector<std::shared_ptr<ui::View>>& controls) {
    ensureApplication();
    auto panel = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, kHeight));
    for (int index = 0; index < 40; ++index) {
        // Cells are 110 apart in both directions. Index 13 is column 5 of row 1, at (562, 150);
        // the last, index 39, ends at (882, 520), inside the panel.
        const ui::Rect cell(12 + (index % 8) * 110.0, 40 + (index / 8) * 110.0, 100, 40);
        std::shared_ptr<ui::View> view;
        switch (index % 8) {
        case 0: {
            auto b = std::make_shared<OVStrokeButton>(cell);
            b->setTitle("Apply");
            b->setStrokeColor(OVThemeColor::primaryButton());
            view = b;
            break;
        }
        case 1: {
            auto b = std::make_shared<OVSmallStrokeButton>(cell);
            b->setTitle("Cancel");
            b->setCornerRadius(5);
            view = b;
            break;
        }
        case 2: {
            auto b = std::make_shared<OVGradientButton>(cell);
            b->setTitle("Upgrade");
            view = b;
            break;
        }
        case 3: {
            auto b = std::make_shared<OVFillButton>(cell);
            b->setTitle("Save");
            view = b;
            break;
        }
        case 4: {
            auto b = std::make_shared<OVTextButton>(cell);
            b->setTitle("More");
            b->setAlternateTitle("More…");
            view = b;
            break;
        }
        case 5: {
            auto b = std::make_shared<OVUnderlineButton>(cell);
            b->setTitle("Learn more");
            view = b;
            break;
        }
        case 6:
            view = std::make_shared<OVTwoStateSwitch>(ui::Rect(cell.minX(), cell.minY(), 52, 28));
            break;
        default:
            // Only indices with remainder 7 get here, so testing modulo 16 alternates the two
            // kinds: 7, 23 and 39 become custom switches, 15 and 31 check boxes. The casts give
            // both branches one type, which the conditional operator requires.
            view = index % 16 == 7 ? std::static_pointer_cast<ui::View>(std::make_shared<OVCustomSwitch>(cell))
                                   : std::static_pointer_cast<ui::View>(
                                         std::make_shared<OVCheckBox>(ui::Rect(cell.minX(), cell.minY(), 16, 16)));
            break;
        }
        panel->addSubview(view);
        controls.push_back(view);
    }
    return panel;
}

void BM_ButtonPanelCairo(benchmark::State& state) {
    std::vector<std::shared_ptr<ui::View>> controls;
    auto panel = makeButtonPanel(controls);
    const bool hovered = state.range(0) != 0;
    if (hovered) {
        for (const auto& control : controls) {
            // Calls the handler directly, with no window or pointer tracking involved. No exit
            // event follows, and the timed loop sends no further events.
            control->mouseEntered(ui::Event::mouseEvent(ui::Event::Type::MouseEntered, control->frame().center(), 0));
        }
    }
    ui::CairoCanvas canvas({kWidth, kHeight}, 1.0);
    for (auto _ : state) {
        canvas.clear();
        drawInto(canvas, *panel);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    state.SetLabel(hovered ? "hovered" : "at rest");
}
BENCHMARK(BM_ButtonPanelCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 200 rows of state cells; every fifth row under the pointer, every seventh selected.
class StateRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfRowsInTableView(ui::TableView&) override { return 200; }
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*, int row) override {
        auto view = table.makeViewWithIdentifier("state", this);
        auto* cell = static_cast<OVCustomTableCellView*>(view.get());
        // Active is tested first, so a row divisible by both wins as active: row 35 is active, row
        // 10 highlighted, row 11 normal.
        cell->setState(row % 7 == 0   ? OVRowViewState::ovRowViewStateActive
                       : row % 5 == 0 ? OVRowViewState::ovRowViewStateHighlight
                                      : OVRowViewState::ovRowViewStateNormal);
        // Relies on the factory having called setTextField, as the pointer is used unchecked. Text
        // and state are both written on each call, so a cell used before keeps nothing of its
        // earlier row.
        cell->textField()->setStringValue("Preset " + std::to_string(row));
        return view;
    }
};

void BM_StateCellListPageScroll(benchmark::State& state) {
    ensureApplication();
    StateRows rows;
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, kWidth, kHeight));
    auto table = std::make_shared<OVCustomTableView>(ui::Rect(0, 0, kWidth, kHeight));
    table->addTableColumn(std::make_shared<ui::TableColumn>("name"));
    table->setRowHeight(30);
    // Registered before the data source and delegate are set, so that cells can be made as soon as
    // the table asks. The cells must be OVCustomTableCellView, since the delegate casts to that
    // type without a check.
    table->registerViewFactory("state", [] {
        auto cell = std::make_shared<OVCustomTableCellView>();
        auto field = ui::TextField::labelWithString("");
        field->setFrame({12, 6, 300, 18});
        cell->addSubview(field);
        cell->setTextField(field);
        cell->cornerRadius = 4;
        return cell;
    });
    scroll->setDocumentView(table);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    ui::CairoCanvas canvas({kWidth, kHeight}, 1.0);
    double y = 0;
    // The largest scroll offset that still fills the view. It is read after the data source is
    // set, because the table's height depends on its rows.
    const double bottom = table->frame().height() - kHeight;
    for (auto _ : state) {
        // Moves before drawing, so the first frame shows the second page. With a table 6000 high,
        // bottom is 5400: y runs 600, 1200 and so on to 5400, then returns to 0.
        y = y + kHeight > bottom ? 0 : y + kHeight;
        scroll->contentView().scrollToPoint({0, y});
        canvas.clear();
        drawInto(canvas, *scroll);
        benchmark::DoNotOptimize(canvas.pixels());
    }
    // The table was given plain pointers to a local object, so they are cleared before rows goes
    // out of scope.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}
BENCHMARK(BM_StateCellListPageScroll)->Unit(benchmark::kMillisecond);

} // namespace
