// Scrolling a 100,000-row song-list-sized table by one page: the rows that come into view are laid out (cell views
// taken from the reuse pool and filled) and the window draws the new page into its backing store.

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Drives a table through its document a page at a time and times the work with and without
// drawing. The fixture builds the application, window, scroll view and table, and one object
// serves as both data source and delegate. Scrolling brings rows into view, the table asks that
// object for their cells, and each cell handed out is filled with its row's text. A page is 560 /
// 28 = 20 rows high.
constexpr int kRows = 100000;
constexpr double kRowHeight = 28.0;
constexpr double kPage = 560.0;

class SongCell : public ui::TableCellView {
public:
    SongCell() {
        auto title = ui::TextField::labelWithString({});
        title->setFrame({8, 6, 300, 16});
        auto length = ui::TextField::labelWithString({});
        length->setFrame({320, 6, 60, 16});
        length->setAlignment(ui::TextAlignment::Right);
        setTextField(title);
        addSubview(title);
        addSubview(length);
        length_ = length;
    }
    // A cell may come back from the pool with another row's text, so both labels are written on
    // every call.
    void show(int row) {
        textField()->setStringValue("Track " + std::to_string(row) + " - An Artist With A Long Name");
        // The seconds run from 10 to 59, so they need no padding: row 125 gives 5:35.
        length_->setStringValue(std::to_string(row % 6) + ":" + std::to_string(10 + row % 50));
    }

private:
    std::shared_ptr<ui::TextField> length_;
};

class Songs : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int numberOfRowsInTableView(ui::TableView&) override { return kRows; }
    std::shared_ptr<ui::View> tableViewViewForTableColumn(ui::TableView& table, ui::TableColumn*, int row) override {
        // The cast is unchecked: it holds as long as the factory registered under this identifier
        // in Fixture makes a SongCell.
        auto cell = std::static_pointer_cast<SongCell>(table.makeViewWithIdentifier("song", this));
        cell->show(row);
        return cell;
    }
};

struct Fixture {
    Fixture() {
        app = std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>());
        ui::Application::setShared(app);
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 400, kPage), ui::Window::kTitled);
        scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 400, kPage));
        scroll->setHasVerticalScroller(true);
        table = std::make_shared<ui::TableView>(ui::Rect(0, 0, 400, kPage));
        table->addTableColumn(std::make_shared<ui::TableColumn>("song"));
        table->setRowHeight(kRowHeight);
        table->registerViewFactory("song", [] { return std::make_shared<SongCell>(); });
        scroll->setDocumentView(table);
        window->contentView()->addSubview(scroll);
        table->setDataSource(&songs);
        table->setDelegate(&songs);
        window->orderFront();
        window->display();
    }
    // The table was given the plain address of songs, so it is detached before the rest is torn
    // down. The window goes while the shared application is still set.
    ~Fixture() {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
        window->close();
        window.reset();
        ui::Application::setShared(nullptr);
    }

    // Declared first and so destroyed last, after the table that was given its address.
    Songs songs;
    std::shared_ptr<ui::Application> app;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ui::TableView> table;
};

void BM_ScrollTableByOnePage(benchmark::State& state) {
    Fixture f;
    double y = 0.0;
    double end = kRows * kRowHeight - kPage;
    for (auto _ : state) {
        // Each move is a full page or more, so no row of the old page is still in view. The last
        // offset is 2,799,440; the round after it starts again at 0.
        y = y + kPage > end ? 0.0 : y + kPage;
        f.scroll->contentView().scrollToPoint({0, y});
        f.window->displayIfNeeded();
        benchmark::DoNotOptimize(f.window->backingStore());
    }
    // Counted once after the loop, so it adds nothing to the timing.
    int rows = 0;
    f.table->enumerateAvailableRowViews([&](ui::TableRowView&, int) { ++rows; });
    state.SetLabel(std::to_string(rows) + " rows in view");
}
BENCHMARK(BM_ScrollTableByOnePage)->Unit(benchmark::kMillisecond);

// The same scroll without drawing: what laying out the rows that come into view costs.
void BM_LayOutTablePage(benchmark::State& state) {
    Fixture f;
    double y = 0.0;
    double end = kRows * kRowHeight - kPage;
    for (auto _ : state) {
        y = y + kPage > end ? 0.0 : y + kPage;
        f.scroll->contentView().scrollToPoint({0, y});
        // y is a multiple of 28, so this is the page's first row: 560 gives row 20.
        benchmark::DoNotOptimize(f.table->rowViewAtRow(static_cast<int>(y / kRowHeight), false));
    }
}
BENCHMARK(BM_LayOutTablePage)->Unit(benchmark::kMicrosecond);

} // namespace
