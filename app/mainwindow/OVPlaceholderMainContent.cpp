/*
 * Builds the main window's empty containers and ties them together with constraints. The left
 * column holds the gain section; the right one holds effects above the equalizer, with the hidden
 * surround section in the same space. Three heights are kept as constraint objects, so that they
 * can be changed after loading.
 */
#include "app/mainwindow/OVPlaceholderMainContent.h"

#include "app/controls/OVCustomBackgroundView.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <map>

namespace {

std::shared_ptr<ui::View> container() {
    auto view = std::make_shared<ui::View>(ui::Rect{});
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    return view;
}

// No metrics are passed, so formats have to spell their numbers out.
void activate(std::string_view format, const std::map<std::string, ui::View*>& views) {
    ui::LayoutConstraint::activateConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

std::shared_ptr<ui::LayoutConstraint> fixedHeight(ui::View& view, double height) {
    auto constraint =
        ui::LayoutConstraint::constraintWithItem(&view, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal, nullptr,
                                                 ui::LayoutAttribute::NotAnAttribute, 1.0, height);
    constraint->setActive(true);
    return constraint;
}

} // namespace

void OVPlaceholderMainContent::loadView() {
    auto root = std::make_shared<OVCustomBackgroundView>(ui::Rect{0, 0, kContentWidth, kContentHeight});
    root->setBackgroundColor(ui::Color::rgb(24.0 / 256, 25.0 / 256, 28.0 / 256));
    gainLift_ = container();
    effects_ = container();
    equalizer_ = container();
    surround_ = container();
    player_ = container();
    titleBar_ = container();
    // The player container comes last so that the open library covers the sections.
    for (const auto& view : {gainLift_, effects_, equalizer_, surround_, titleBar_, player_}) {
        root->addSubview(view);
    }
    // Surround overlaps effects and equalizer, so it starts hidden.
    surround_->setHidden(true);
    const std::map<std::string, ui::View*> views = {{"title", titleBar_.get()},    {"gain", gainLift_.get()},
                                                    {"effects", effects_.get()},   {"eq", equalizer_.get()},
                                                    {"surround", surround_.get()}, {"player", player_.get()}};
    activate("H:|[title]|", views);
    activate("H:|[gain(300)][effects]|", views);
    activate("H:[gain][eq]|", views);
    activate("H:[gain][surround]|", views);
    activate("H:|[player]|", views);
    // The 79 left free at the bottom matches the player container's height. The right column adds
    // up to the full content height: 50 + 170 + 387 + 79 = 686.
    activate("V:|[title][gain]-79-|", views);
    // The equalizer is not pinned to the bottom, so its height can change without a conflict.
    activate("V:[title][effects(170)][eq]", views);
    activate("V:[title][surround]-79-|", views);
    activate("V:[player]|", views);
    titleBarHeight_ = fixedHeight(*titleBar_, 50.0);
    equalizerHeight_ = fixedHeight(*equalizer_, kEqualizerHeight);
    playerHeight_ = fixedHeight(*player_, kPlayerContainerHeight);
    setView(root);
}

void OVPlaceholderMainContent::showTitleBarUI() {
    // The constraint is null until loadView has run.
    if (equalizerHeight_) {
        equalizerHeight_->setConstant(kEqualizerHeight);
    }
}
