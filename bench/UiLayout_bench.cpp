// Constraint layout and layer compositing: a window of 200 constrained views (a grid of 20 rows of 10 tiles, each
// tile placed against its neighbours), solved from scratch, then again after one constant moves and after the window
// resizes; and a tree of 60 layers with rounded corners, borders, shadows, gradients and shapes composited into an
// 800 × 600 surface.

#include "platform/ui/CairoCanvas.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the constraint solver and the layer compositor on two fixed scenes. makeGrid ties the
// tiles together and switches the constraints on in one call; the layout benchmarks differ in what
// they leave off the clock. The first builds a new grid in each round, while the other two solve
// once beforehand and then change one number per round. The compositing benchmark builds its tree
// once and renders it into the same canvas again and again.
constexpr int kRows = 20;
constexpr int kColumns = 10;

struct Grid {
    std::shared_ptr<ui::View> root;
    // Belongs to row 0 alone; the other rows have margins of their own, so moving this one
    // reshapes a single row.
    std::shared_ptr<ui::LayoutConstraint> margin;
};

// Each row: |-margin-[t0]-4-[t1]…-4-[t9]-8-| with equal widths; rows stacked 4 points apart, 30 points high.
Grid makeGrid() {
    Grid grid;
    grid.root = std::make_shared<ui::View>(ui::Rect(0, 0, 1200, 800));
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints;
    ui::View* above = nullptr;
    for (int r = 0; r < kRows; ++r) {
        ui::View* previous = nullptr;
        ui::View* first = nullptr;
        for (int c = 0; c < kColumns; ++c) {
            auto tile = std::make_shared<ui::View>();
            // Otherwise the tile's empty frame would be turned into constraints that clash with
            // the ones made below.
            tile->setTranslatesAutoresizingMaskIntoConstraints(false);
            grid.root->addSubview(tile);
            if (previous) {
                constraints.push_back(tile->leadingAnchor().constraintEqualToAnchor(previous->trailingAnchor(), 4));
                constraints.push_back(tile->widthAnchor().constraintEqualToAnchor(first->widthAnchor()));
                constraints.push_back(tile->topAnchor().constraintEqualToAnchor(first->topAnchor()));
            } else {
                auto margin = tile->leadingAnchor().constraintEqualToAnchor(grid.root->leadingAnchor(), 8);
                if (r == 0) {
                    grid.margin = margin; // the constant the second benchmark moves
                }
                constraints.push_back(margin);
                constraints.push_back(above ? tile->topAnchor().constraintEqualToAnchor(above->bottomAnchor(), 4)
                                            : tile->topAnchor().constraintEqualToAnchor(grid.root->topAnchor(), 8));
                first = tile.get();
            }
            constraints.push_back(tile->heightAnchor().constraintEqualToConstant(30));
            previous = tile.get();
        }
        // This closes the row: with both ends fixed, the equal widths come out as (1200 - 8 - 8 -
        // 9 × 4) / 10 = 114.8.
        constraints.push_back(previous->trailingAnchor().constraintEqualToAnchor(grid.root->trailingAnchor(), -8));
        // The tiles of a row share top and height, so the first one's bottom edge stands for the
        // whole row.
        above = first;
    }
    // A row adds 3 constraints for its first tile, 4 for each of the other nine and 1 at the end:
    // 40 per row, 800 in all.
    ui::LayoutConstraint::activateConstraints(constraints);
    return grid;
}

void BM_SolveWindowFromScratch(benchmark::State& state) {
    for (auto _ : state) {
        Grid grid = makeGrid();
        grid.root->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(grid.root->subviews().back()->frame());
    }
}
BENCHMARK(BM_SolveWindowFromScratch)->Unit(benchmark::kMillisecond);

void BM_RelayoutAfterAConstantMoves(benchmark::State& state) {
    Grid grid = makeGrid();
    grid.root->layoutSubtreeIfNeeded();
    double margin = 8;
    for (auto _ : state) {
        // Alternates so that each round brings a real change. At 40 the first row's tiles shrink
        // to 111.6, and the tile read below, the second one, moves from x = 126.8 to 155.6.
        margin = margin == 8 ? 40 : 8;
        grid.margin->setConstant(margin);
        grid.root->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(grid.root->subviews()[1]->frame());
    }
}
BENCHMARK(BM_RelayoutAfterAConstantMoves)->Unit(benchmark::kMicrosecond);

void BM_RelayoutAfterTheWindowResizes(benchmark::State& state) {
    Grid grid = makeGrid();
    grid.root->layoutSubtreeIfNeeded();
    double width = 1200;
    for (auto _ : state) {
        // The first round already changes the width, to 1000, where the tiles are 94.8 wide. The
        // tile read below ends the first row; its right edge goes from 1192 to 992.
        width = width == 1200 ? 1000 : 1200;
        grid.root->setFrameSize({width, 800});
        grid.root->layoutSubtreeIfNeeded();
        benchmark::DoNotOptimize(grid.root->subviews()[9]->frame());
    }
}
BENCHMARK(BM_RelayoutAfterTheWindowResizes)->Unit(benchmark::kMicrosecond);

std::shared_ptr<ui::Layer> makeLayerTree() {
    auto root = ui::Layer::layer();
    root->setFrame({0, 0, 800, 600});
    root->setBackgroundColor(ui::Color::rgb(0.1, 0.1, 0.12));
    for (int i = 0; i < 20; ++i) {
        // Five columns by four rows. The last card, i = 19, sits at x = 640, y = 455 and ends at
        // 780 and 585, still inside the root.
        double x = 20 + (i % 5) * 155, y = 20 + (i / 5) * 145;
        auto card = ui::Layer::layer();
        card->setFrame({x, y, 140, 130});
        card->setBackgroundColor(ui::Color::rgb(0.2, 0.22, 0.26));
        card->setCornerRadius(8);
        card->setBorderWidth(1);
        card->setBorderColor(ui::Color::white(1, 0.15));
        if (i % 4 == 0) {
            card->setShadowOpacity(0.4);
            card->setShadowRadius(4);
        }
        card->setOpacity(i % 3 == 0 ? 0.8 : 1.0);
        auto gradient = ui::GradientLayer::layer();
        gradient->setFrame({10, 70, 120, 50});
        gradient->setColors({ui::Color::rgb(0, 0.87, 1), ui::Color::rgb(1, 0.16, 0.4), ui::Color::rgb(0.7, 0.3, 0.96)});
        gradient->setStartPoint({0, 0});
        gradient->setEndPoint({1, 1});
        card->addSublayer(gradient);
        auto ring = ui::ShapeLayer::layer();
        ring->setFrame({10, 10, 50, 50});
        ui::BezierPath circle;
        // A full turn of 360 degrees starting at 90, so the stroke end of 0.65 set below leaves
        // 234 degrees of the ring drawn.
        circle.appendArc({25, 25}, 20, 90, -270, true);
        ring->setPath(circle);
        ring->setFillColor(ui::Color::clear());
        ring->setStrokeColor(ui::Color::rgb(1, 0, 0));
        ring->setLineWidth(3);
        ring->setStrokeEnd(0.65);
        card->addSublayer(ring);
        root->addSublayer(card);
    }
    return root;
}

void BM_CompositeLayerTree(benchmark::State& state) {
    auto tree = makeLayerTree();
    ui::CairoCanvas canvas({800, 600});
    for (auto _ : state) {
        // The canvas is not cleared between rounds; the root's opaque background fills the whole
        // 800 × 600 and covers the previous picture.
        ui::GraphicsContext context(canvas);
        tree->renderInContext(context);
        benchmark::DoNotOptimize(canvas.pixels());
    }
}
BENCHMARK(BM_CompositeLayerTree)->Unit(benchmark::kMillisecond);

} // namespace
