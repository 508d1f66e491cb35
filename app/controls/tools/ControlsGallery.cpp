// Renders the product's custom views in their states to PNG files, one sheet per family, for a person to look at.
// Usage: orvo_controls_gallery <folder>

#include "app/controls/OVAdaptiveGradientCenteredSlider.h"
#include "app/controls/OVAdaptiveGradientSlider.h"
#include "app/controls/OVAdaptiveSlider.h"
#include "app/controls/OVBackgroundView.h"
#include "app/controls/OVBlurredBackgroundView.h"
#include "app/controls/OVBorderedView.h"
#include "app/controls/OVButtonBackgroundView.h"
#include "app/controls/OVCardBackgroundView.h"
#include "app/controls/OVCheckBox.h"
#include "app/controls/OVCollectionViewController.h"
#include "app/controls/OVCollectionViewItem.h"
#include "app/controls/OVColorBorderView.h"
#include "app/controls/OVColorView.h"
#include "app/controls/OVCustomBackgroundView.h"
#include "app/controls/OVCustomButton.h"
#include "app/controls/OVCustomImageView.h"
#include "app/controls/OVCustomOrvoScroller.h"
#include "app/controls/OVCustomPasswordTextField.h"
#include "app/controls/OVCustomPopOverView.h"
#include "app/controls/OVCustomScroller.h"
#include "app/controls/OVCustomSearchField.h"
#include "app/controls/OVCustomSliderCell.h"
#include "app/controls/OVCustomStrokeView.h"
#include "app/controls/OVCustomSwitch.h"
#include "app/controls/OVCustomTableCellView.h"
#include "app/controls/OVCustomView.h"
#include "app/controls/OVDeterminateCircularProgress.h"
#include "app/controls/OVDualColorButton.h"
#include "app/controls/OVEditableRowView.h"
#include "app/controls/OVFont.h"
#include "app/controls/OVGenericCircularSlider.h"
#include "app/controls/OVGradientButton.h"
#include "app/controls/OVGradientHoverButton.h"
#include "app/controls/OVGradientTextField.h"
#include "app/controls/OVGradientView.h"
#include "app/controls/OVGroupRowView.h"
#include "app/controls/OVHorizontalLine.h"
#include "app/controls/OVHorizontalStoreProgressController.h"
#include "app/controls/OVHoverButtonBackground.h"
#include "app/controls/OVHyperlinkTextView.h"
#include "app/controls/OVInDeterminateProgressVC.h"
#include "app/controls/OVLayerButton.h"
#include "app/controls/OVLinearGradientView.h"
#include "app/controls/OVOrvoGradientSlider.h"
#include "app/controls/OVOrvoSlider.h"
#include "app/controls/OVProgressController.h"
#include "app/controls/OVProgressIndicator.h"
#include "app/controls/OVRoundCornerVisualEffectBackgroundView.h"
#include "app/controls/OVRoundCorneredLinearGradientView.h"
#include "app/controls/OVSettingsButton.h"
#include "app/controls/OVSmallStrokeButton.h"
#include "app/controls/OVSmoothColorBorderView.h"
#include "app/controls/OVStrokeButton.h"
#include "app/controls/OVTextButton.h"
#include "app/controls/OVTextLineField.h"
#include "app/controls/OVThemeColor.h"
#include "app/controls/OVTwoStateSwitch.h"
#include "app/controls/OVVerticalOnePixelLine.h"
#include "app/controls/OVVerticalSlider.h"
#include "app/controls/OVVibrantColorView.h"
#include "app/controls/OVVolumeLevelIndicator.h"
#include "app/controls/OVVolumeSliderCell.h"
#include "app/controls/testsupport/TextContrast.h"

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessWindowServer.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testsupport/GalleryLook.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Maker = std::function<std::shared_ptr<ui::View>()>;

// One cell's recipe. The list functions below build just these recipes; make() runs later, inside
// renderSheet, so a lambda stored here must own copies of what it uses, since the function that
// created it has returned by then. The caption is a bare pointer and is not copied, which is fine
// for the string literals used here.
struct Entry {
    const char* caption;
    Maker make;
    // Cells side by side it takes: a panel laid out for a wider window keeps its own width.
    int span = 1;
};

// One sheet: each entry in a 170 × 130 cell with its caption underneath, on the product's dark background.
bool renderSheet(const std::string& path, const std::vector<Entry>& entries, std::string& contrast) {
    // A cell holds the view and its caption. With the view's origin 5 points in and 25 up, the
    // default 160 × 100 view from sized() leaves 5 points free at the left, right and top, and 25
    // below for the caption.
    const double cellW = 170, cellH = 130;
    const int columns = 4;
    // Each entry's first cell; a wide entry that would not fit the rest of a row starts the next one.
    std::vector<int> first;
    // Counts cells rather than entries: wide entries add their span, and cells skipped at the end
    // of a row count too. That is why the positions are kept in `first` and cannot be worked out
    // from the entry's index.
    int next = 0;
    for (const Entry& entry : entries) {
        // Example from listsAndPanels(): the first two-cell panel arrives at next = 7, and 7 % 4 +
        // 2 = 5 is more than 4, so next moves on by 4 - 3 = 1 to cell 8 and cell 7 stays empty.
        // The second one arrives at 10, where 2 + 2 = 4 just fits. A span must not exceed
        // `columns`, because no row could hold it.
        if (next % columns + entry.span > columns) {
            next += columns - next % columns;
        }
        first.push_back(next);
        next += entry.span;
    }
    // Rounds up so that a part-filled last row gets its full height: 14 cells give (14 + 3) / 4 =
    // 4 rows.
    int rows = (next + columns - 1) / columns;
    // The window is exactly as large as the grid and has no border, so the cell arithmetic below
    // can be used directly as content coordinates.
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, cellW * columns, cellH * rows), ui::Window::kBorderless);
    window->setBackgroundColor(OVThemeColor::equalizerBackground());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Rows are counted from the top but y grows upwards, so row 0 gets the largest y. With 4
        // rows, cell 8 is column 0 of row 2: x = 5 and y = (4 - 1 - 2) * 130 + 25 = 155.
        double x = static_cast<double>(first[i] % columns) * cellW + 5;
        double y = (rows - 1 - static_cast<double>(first[i] / columns)) * cellH + 25;
        // The view is created here and just its origin is changed. Its size is the one its maker
        // gave it, so a maker must choose a size that fits the entry's span; nothing here shrinks
        // or clips it.
        auto view = entries[i].make();
        view->setFrameOrigin({x, y});
        window->contentView()->addSubview(view);
        auto caption = ui::TextField::labelWithString(entries[i].caption);
        caption->setFont(OVFont::defaultRegularFontWithSize(11));
        caption->setTextColor(OVThemeColor::settingsText());
        // Sits in the 25 points left under the view, from y - 20 to y - 4. It is as wide as the
        // entry's cells less 10 points: 160 for one cell, 330 for two.
        caption->setFrame({x, y - 20, cellW * entries[i].span - 10, 16});
        // A class name longer than the cell keeps both ends readable.
        caption->setLineBreakMode(ui::LineBreakMode::ByTruncatingMiddle);
        window->contentView()->addSubview(caption);
    }
    // The window has to be shown and drawn before the next two steps, as both the picture and the
    // contrast report are taken from it afterwards.
    window->orderFront();
    window->display();
    // The result is kept instead of returning at once, so that a sheet that could not be written
    // still adds to the contrast report and its window is still taken off the screen.
    const bool written = ui::test::GalleryLook::write(*window, path);
    // Appends to the text shared by the sheets. The bare file name labels the findings, so the
    // report reads the same whichever output folder was chosen.
    contrast += controls::test::unreadableTextReport(*window, std::filesystem::path(path).filename().string());
    window->orderOut();
    return written;
}

// Makes a V from a frame at the origin; renderSheet moves it to its cell later. V needs a
// constructor that takes a lone ui::Rect, so classes that take more, such as a slider with its own
// cell, are built by hand. The default size fills a one-cell entry.
template <typename V> std::shared_ptr<V> sized(double w = 160, double h = 100) {
    return std::make_shared<V>(ui::Rect(0, 0, w, h));
}

// Entries that merely call sized() show what a newly made view draws by itself, so a change to a
// class's defaults shows up in them. The others set what their caption names or what they need to
// be visible.
std::vector<Entry> backgrounds() {
    return {
        {"OVLinearGradientView", [] { return sized<OVLinearGradientView>(); }},
        {"OVRoundCorneredLinearGradientView", [] { return sized<OVRoundCorneredLinearGradientView>(); }},
        {"OVGradientView", [] { return sized<OVGradientView>(); }},
        {"OVCustomView", [] { return sized<OVCustomView>(); }},
        {"OVVibrantColorView (none)", [] { return sized<OVVibrantColorView>(); }},
        {"OVColorView (capsule)", [] { return sized<OVColorView>(160, 30); }},
        {"OVBackgroundView arrow 40",
         [] {
             // The 40 is repeated by hand in the caption. Here and in the other lists nothing ties
             // a caption to the values set, so the two have to be changed together.
             auto v = sized<OVBackgroundView>();
             v->setArrowX(40);
             v->setBackgroundColor(OVThemeColor::popOverExpandedBackground());
             return v;
         }},
        {"OVCustomBackgroundView",
         [] {
             auto v = sized<OVCustomBackgroundView>();
             v->setBackgroundColor(OVThemeColor::darkBackground());
             v->setUseCorneredLayer(true);
             v->setCornerRadius(12);
             v->setShouldDrawBorder(true);
             v->setBorderWidth(4);
             v->setBorderColor(OVThemeColor::primaryButton());
             return v;
         }},
        {"OVBlurredBackgroundView",
         [] {
             auto v = sized<OVBlurredBackgroundView>();
             v->setBackgroundColor(OVThemeColor::darkBackground().withAlphaComponent(0.5));
             v->setUseBlurredBackground(true);
             return v;
         }},
        {"OVRoundCorner… corner 3",
         [] {
             auto v = sized<OVRoundCornerVisualEffectBackgroundView>();
             v->setRadius(12);
             v->setCorner(3);
             return v;
         }},
    };
}

std::vector<Entry> borders() {
    return {
        {"OVColorBorderView", [] { return sized<OVColorBorderView>(); }},
        {"OVSmoothColorBorderView",
         [] {
             auto v = sized<OVSmoothColorBorderView>();
             v->setCanDrawStroke(true);
             return v;
         }},
        {"OVBorderedView", [] { return sized<OVBorderedView>(); }},
        {"OVCustomStrokeView", [] { return sized<OVCustomStrokeView>(); }},
        {"OVHorizontalOnePixelLine", [] { return sized<OVHorizontalOnePixelLine>(160, 10); }},
        {"OVVerticalOnePixelLine", [] { return sized<OVVerticalOnePixelLine>(10, 100); }},
        {"OVHorizontalLine (red)",
         [] {
             auto v = sized<OVHorizontalLine>(160, 6);
             v->setLineColor(OVThemeColor::accentRed());
             return v;
         }},
        {"OVCustomImageView", [] { return sized<OVCustomImageView>(); }},
    };
}

std::vector<Entry> popovers() {
    // Returns a maker rather than a view. The type and arrow position are captured by value
    // because they are parameters of a call that has ended by the time renderSheet runs the maker.
    auto panel = [](OVArrowType type, double arrowX) {
        return [type, arrowX] {
            auto v = sized<OVCustomPopOverView>();
            // These are plain fields, not setters. Assigning them here is enough because the view
            // is not in a window yet and is first drawn after renderSheet has added it.
            v->arrowType = type;
            v->arrowX = arrowX;
            v->backgroundColor = OVThemeColor::darkBackground();
            return std::static_pointer_cast<ui::View>(v);
        };
    };
    return {
        {"down arrow (defaults)", panel(OVArrowType::downArrow, 10)},
        {"down arrow at 56", panel(OVArrowType::downArrow, 56)},
        {"up arrow at 80", panel(OVArrowType::upArrow, 80)},
        {"left arrow (nothing)", panel(OVArrowType::leftArrow, 80)},
        {"OVCardBackgroundView", [] { return sized<OVCardBackgroundView>(); }},
    };
}

std::vector<Entry> fieldsAndScrollers() {
    return {
        {"OVTextLineField",
         [] {
             auto v = sized<OVTextLineField>(160, 24);
             v->setStringValue("name@example.com");
             v->setBaseLineColor(OVThemeColor::primaryButton());
             return v;
         }},
        {"OVCustomSearchField",
         [] {
             auto v = sized<OVCustomSearchField>(160, 24);
             v->setBackgroundColor(OVThemeColor::darkBackground());
             v->setStringValue("search");
             return v;
         }},
        {"OVCustomPasswordTextField",
         [] {
             auto v = sized<OVCustomPasswordTextField>(160, 24);
             v->setStringValue("secret");
             return v;
         }},
        {"OVGradientTextField",
         [] {
             auto v = sized<OVGradientTextField>(160, 40);
             ui::TextAttributes attributes;
             // The font travels with the attributed string, so the text is set in one step at 22
             // points, which fits the 40-point-high field.
             attributes.font = OVFont::defaultRegularFontWithSize(22);
             v->setAttributedStringValue(ui::AttributedString("Welcome", attributes));
             return v;
         }},
        {"OVEditableRowView (selected)",
         [] {
             auto v = sized<OVEditableRowView>(160, 30);
             v->setSelected(true);
             return v;
         }},
        {"OVCustomOrvoScroller",
         [] {
             auto v = sized<OVCustomOrvoScroller>(4, 100);
             v->setKnobProportion(0.3);
             v->setDoubleValue(0.4);
             return v;
         }},
        {"OVCustomScroller (not key)",
         [] {
             // Unlike the scroller above, no value is set, so the knob stays where a new scroller
             // puts it.
             auto v = sized<OVCustomScroller>(11, 100);
             v->setKnobProportion(0.3);
             return v;
         }},
    };
}

std::vector<Entry> slidersAndMeters() {
    // The three flags are positional and easy to swap: inactive, alternate gradient, capsule knob.
    // For example, slider(0.6, true, false, false) is the inactive one. The first two go to the
    // slider itself, while the knob's shape belongs to its cell and is set through orvoCell().
    auto slider = [](double value, bool inactive, bool alternate, bool capsule) {
        return [=] {
            auto v = std::make_shared<OVOrvoSlider>(ui::Rect(0, 0, 160, 24));
            v->setDoubleValue(value);
            v->setDeactiveState(inactive);
            v->setUseAlternateGradient(alternate);
            v->orvoCell()->setUseEllipticalKnob(capsule);
            return std::static_pointer_cast<ui::View>(v);
        };
    };
    // Uses a range of -1 to 1, so 0 lies in the middle: 0.5 is (0.5 + 1) / 2 = 75% of the way
    // along and -0.7 is 15%. The range is set before the value so that a negative value is already
    // inside it when it arrives.
    auto centred = [](double value, bool inactive) {
        return [=] {
            auto v = std::make_shared<OVOrvoGradientSlider>(ui::Rect(0, 0, 160, 24));
            v->setMinValue(-1);
            v->setMaxValue(1);
            v->setDoubleValue(value);
            v->setDeactiveState(inactive);
            return std::static_pointer_cast<ui::View>(v);
        };
    };
    return {
        {"OVOrvoSlider 0.6", slider(0.6, false, false, false)},
        {"OVOrvoSlider alternate", slider(0.3, false, true, false)},
        {"OVOrvoSlider inactive", slider(0.6, true, false, false)},
        {"OVOrvoSlider capsule", slider(0.8, false, false, true)},
        {"OVOrvoGradientSlider 0.5", centred(0.5, false)},
        {"OVOrvoGradientSlider -0.7", centred(-0.7, false)},
        {"OVOrvoGradientSlider inactive", centred(0.5, true)},
        {"OVVolumeLevelIndicator 0.7",
         [] {
             // The gradient is supplied here, before the value, from the same theme colours the
             // rest of the product uses, so a theme change reaches this cell too.
             auto v = std::make_shared<OVVolumeLevelIndicator>(ui::Rect(0, 0, 160, 12));
             v->setGradient(ui::Gradient::fromTo(OVThemeColor::primaryButton(), OVThemeColor::accentRed()));
             v->setDoubleValue(0.7);
             return v;
         }},
        {"OVCustomSliderCell 0.6",
         [] {
             // OVCustomSliderCell is a cell and not a view, so a plain ui::Slider carries it. The
             // volume cell in the next entry is shown the same way, with the slider disabled.
             auto v = std::make_shared<ui::Slider>(ui::Rect(0, 0, 160, 24), std::make_shared<OVCustomSliderCell>());
             v->setDoubleValue(0.6);
             return v;
         }},
        {"OVVolumeSliderCell (disabled)",
         [] {
             auto v = std::make_shared<ui::Slider>(ui::Rect(0, 0, 160, 24), std::make_shared<OVVolumeSliderCell>());
             v->setDoubleValue(0.4);
             v->setEnabled(false);
             return v;
         }},
        {"OVAdaptiveSlider 0.3",
         [] {
             auto v = std::make_shared<OVAdaptiveSlider>(ui::Rect(0, 0, 160, 24));
             // The value goes to the inner control that slider() hands out, not to the surrounding
             // view. The two adaptive gradient entries below do the same.
             v->slider()->setDoubleValue(0.3);
             return v;
         }},
        {"OVAdaptiveGradientSlider 0.7",
         [] {
             auto v = std::make_shared<OVAdaptiveGradientSlider>(ui::Rect(0, 0, 160, 24));
             v->setTrackFillColor(ui::Color::black());
             v->slider()->setDoubleValue(0.7);
             return v;
         }},
        {"OVAdaptiveGradientCentred… 0.4",
         [] {
             auto v = std::make_shared<OVAdaptiveGradientCenteredSlider>(ui::Rect(0, 0, 160, 24));
             v->setTrackFillColor(ui::Color::black());
             v->slider()->setDoubleValue(0.4);
             return v;
         }},
        {"OVVerticalSlider 0.4",
         [] {
             auto v = std::make_shared<OVVerticalSlider>(ui::Rect(0, 0, 40, 100));
             v->setDoubleValue(0.4);
             return v;
         }},
        {"OVProgressIndicator (stopped)",
         [] {
             // No animation is started, which is what the caption's "stopped" refers to; the
             // picture shows the indicator at rest.
             auto v = std::make_shared<OVProgressIndicator>(ui::Rect(0, 0, 40, 40));
             v->setStrokeColor(ui::Color::whiteColor().withAlphaComponent(0.99));
             return v;
         }},
        {"OVDeterminateCircularProgress 0.65",
         [] {
             auto v = std::make_shared<OVDeterminateCircularProgress>(ui::Rect(0, 0, 60, 60));
             // Turned off before the progress is set. The sheet is drawn once, straight after the
             // views are made, so an animated change could be caught on its way to 0.65.
             v->setAnimated(false);
             v->setProgress(0.65);
             return v;
         }},
    };
}

std::vector<Entry> knobs() {
    // The fill, track and knob colours are the same for the six entries, so their cells differ in
    // type and value alone. The value is also part of most captions, while "disabled" shows 3
    // without saying so.
    auto knob = [](OVSliderType type, float value) {
        return [=] {
            auto v = std::make_shared<OVGenericCircularSlider>(ui::Rect(0, 0, 100, 100),
                                                               OVGenericCircularSlider::InterfaceFile{});
            v->fillColor = OVThemeColor::primaryButton();
            v->unFillColor = ui::Color::white(0.3);
            v->knobColor = ui::Color::whiteColor();
            v->setSliderType(type);
            v->setCurrentValue(value);
            return std::static_pointer_cast<ui::View>(v);
        };
    };
    return {
        {"semicircular 2", knob(OVSliderType::eSemiCircularSlider, 2)},
        {"gradient -3", knob(OVSliderType::eSemiCircularGradientSlider, -3)},
        {"gradient 3", knob(OVSliderType::eSemiCircularGradientSlider, 3)},
        {"circular 1", knob(OVSliderType::eCircularSlider, 1)},
        {"tick 4", knob(OVSliderType::eSemiCircularTickSlider, 4)},
        {"disabled", knob(OVSliderType::eDisabledSlider, 3)},
    };
}

std::vector<Entry> buttonsAndSwitches() {
    // Takes the base class so that the different button classes can share it. The title gets an
    // explicit white, so its colour does not depend on a button's default; a button with a light
    // fill would therefore need another colour. The makers below capture `titled` by copy with
    // [=], because they run after this function has returned and a reference to it would dangle.
    auto titled = [](std::shared_ptr<ui::Button> button, const char* title) {
        ui::TextAttributes attributes;
        attributes.foregroundColor = ui::Color::whiteColor();
        button->setAttributedTitle(ui::AttributedString(title, attributes));
        return std::static_pointer_cast<ui::View>(button);
    };
    return {
        {"OVStrokeButton outline",
         [=] {
             auto v = std::make_shared<OVStrokeButton>(ui::Rect(0, 0, 120, 32));
             v->setStrokeColor(OVThemeColor::primaryButton());
             return titled(v, "Cancel");
         }},
        {"OVStrokeButton filled",
         [=] {
             auto v = std::make_shared<OVStrokeButton>(ui::Rect(0, 0, 120, 32));
             v->setUseFillButton(true);
             v->setFillColor(OVThemeColor::primaryButton());
             return titled(v, "OK");
         }},
        {"OVSmallStrokeButton disabled",
         [=] {
             auto v = std::make_shared<OVSmallStrokeButton>(ui::Rect(0, 0, 100, 26));
             v->setCornerRadius(4);
             v->setEnabled(false);
             return titled(v, "Later");
         }},
        {"OVTextButton",
         [=] {
             auto v = std::make_shared<OVTextButton>(ui::Rect(0, 0, 120, 30));
             v->setBackgroundColor(OVThemeColor::primaryButton());
             return titled(v, "Show");
         }},
        {"OVCustomButton",
         [=] {
             auto v = std::make_shared<OVCustomButton>(ui::Rect(0, 0, 120, 30));
             v->setBackgroundColor(ui::Color::white(0.25));
             v->setCornerRadius(6);
             return titled(v, "Share");
         }},
        {"OVGradientButton", [=] { return titled(std::make_shared<OVGradientButton>(ui::Rect(0, 0, 120, 32)), "Go"); }},
        {"OVGradientHoverButton",
         [=] { return titled(std::make_shared<OVGradientHoverButton>(ui::Rect(0, 0, 120, 32)), "Try"); }},
        {"OVDualColorButton",
         [=] { return titled(std::make_shared<OVDualColorButton>(ui::Rect(0, 0, 120, 32)), "Buy"); }},
        {"OVHoverButtonBackground",
         [=] { return titled(std::make_shared<OVHoverButtonBackground>(ui::Rect(0, 0, 120, 32)), "Delete"); }},
        {"OVButtonBackgroundView round",
         [] {
             auto v = std::make_shared<OVButtonBackgroundView>(ui::Rect(0, 0, 40, 40));
             // Half of the 40-point side, which rounds the square into a circle. If the frame
             // changes, the radius has to follow.
             v->setCornerRadius(20);
             v->setBordered(false);
             v->setTitle("");
             return std::static_pointer_cast<ui::View>(v);
         }},
        {"OVLayerButton ellipse",
         [] {
             auto v = std::make_shared<OVLayerButton>(ui::Rect(0, 0, 80, 40));
             v->setBordered(false);
             v->setTitle("");
             return std::static_pointer_cast<ui::View>(v);
         }},
        {"OVSettingsButton selected",
         [=] {
             auto v = std::make_shared<OVSettingsButton>(ui::Rect(0, 0, 90, 30));
             v->setIsLeftCorner(true);
             v->setIsSelected(true);
             return titled(v, "Left");
         }},
        {"OVCustomSwitch on", [] { return std::static_pointer_cast<ui::View>(std::make_shared<OVCustomSwitch>()); }},
        {"OVCustomSwitch off",
         [] {
             // The "on" entry above sets nothing and relies on a new switch being on, so the off
             // state has to be set here, before animateKnob() is called. Neither entry passes a
             // frame: the class decides the size, which must still fit a cell.
             auto v = std::make_shared<OVCustomSwitch>();
             v->setIsOn(false);
             v->animateKnob();
             return std::static_pointer_cast<ui::View>(v);
         }},
        {"OVTwoStateSwitch on",
         [] {
             auto v = std::make_shared<OVTwoStateSwitch>(ui::Rect(0, 0, 60, 24));
             v->setState(1);
             return std::static_pointer_cast<ui::View>(v);
         }},
        {"OVCheckBox", [=] { return titled(std::make_shared<OVCheckBox>(ui::Rect(0, 0, 140, 24)), "Remember"); }},
    };
}

// Controllers whose views are on a sheet live as long as the program.
std::vector<std::shared_ptr<ui::ViewController>>& keptControllers() {
    // renderSheet puts just the view into the window. Without this list a controller would lose
    // its last owner here when its maker returns, before the sheet is drawn. The list is created
    // on first use, and main empties it before the application goes away.
    static std::vector<std::shared_ptr<ui::ViewController>> controllers;
    return controllers;
}

// Feeds the collection view in listsAndPanels() with six tiles of 40 × 36. Side by side they ask
// for 6 * 40 = 240 points, more than the 160-point view has, so the row is tested with more
// content than fits its width.
struct GalleryTiles : OVCollectionViewDatasource {
    int numberOfItemsForCollectionView(ui::CollectionView&) override { return 6; }
    // The index is ignored and a new tile is made on each call, so the tiles are alike and none is
    // reused.
    std::shared_ptr<ui::CollectionViewItem> itemAtIndex(int, ui::CollectionView&) override {
        auto tile = std::make_shared<OVCollectionViewItem>();
        tile->setPresentationMode(mode);
        return tile;
    }
    std::optional<ui::Size> collectionViewCellSize(ui::CollectionView&, int) override { return ui::Size(40, 36); }
    // Read when a tile is made; changing it later leaves existing tiles as they are.
    uint64_t mode = OVCollectionViewItem::kHeadphoneMode;
};

std::vector<Entry> listsAndPanels() {
    // Makes one cell per row state. The text is captured as a pointer and read when the maker
    // runs, so it has to be a literal or something else that lives that long.
    auto cell = [](OVRowViewState state, const char* text) {
        return [state, text] {
            auto v = std::make_shared<OVCustomTableCellView>(ui::Rect(0, 0, 160, 30));
            auto label = ui::TextField::labelWithString(text);
            label->setFrame({10, 6, 140, 18});
            // The label needs both calls: addSubview() makes it part of the view tree, and
            // setTextField() tells the cell which of its subviews is its text. The state is set
            // last, when the label and the corner radius are in place.
            v->addSubview(label);
            v->setTextField(label);
            v->cornerRadius = 5;
            v->setState(state);
            return std::static_pointer_cast<ui::View>(v);
        };
    };
    // Accepts controllers of different classes as long as they have loadCustomNib(). The order
    // matters: the caller sets the message first, then the nib is loaded, and after that the view
    // gets its frame. The controller is put in keptControllers() so that it outlives the maker.
    auto panel = [](auto controller, double width = 160) {
        controller->loadCustomNib();
        controller->view()->setFrame({0, 0, width, 100});
        keptControllers().push_back(controller);
        return controller->view();
    };
    return {
        {"OVCustomTableCellView normal", cell(OVRowViewState::ovRowViewStateNormal, "Rock")},
        {"OVCustomTableCellView hover", cell(OVRowViewState::ovRowViewStateHighlight, "Rock")},
        {"OVCustomTableCellView active", cell(OVRowViewState::ovRowViewStateActive, "Rock")},
        {"OVCustomTableCellView inactive", cell(OVRowViewState::ovRowViewStateDeActive, "Rock")},
        {"OVGroupRowView",
         [] {
             auto v = std::make_shared<OVGroupRowView>(ui::Rect(0, 0, 160, 24));
             auto title = ui::TextField::labelWithString("Presets");
             title->setFrame({8, 4, 140, 16});
             v->addSubview(title);
             return std::static_pointer_cast<ui::View>(v);
         }},
        {"OVCollectionViewController",
         [] {
             // Static, so the data source outlives the maker however the controller refers to it.
             // It is not in keptControllers() and remains until the program exits.
             static auto tiles = std::make_shared<GalleryTiles>();
             auto row = std::make_shared<OVCollectionViewController>();
             // The data source is in place before the view is first asked for and laid out, so the
             // layout finds its tiles. The layout is run after the frame is set, so it works with
             // the final 160 × 50.
             row->datasource = tiles;
             row->view()->setFrame({0, 0, 160, 50});
             row->view()->layoutSubtreeIfNeeded();
             keptControllers().push_back(row);
             return row->view();
         }},
        {"OVProgressController", [=] { return panel(std::make_shared<OVProgressController>()); }},
        {"OVProgressController message",
         [=] {
             auto c = std::make_shared<OVProgressController>();
             c->message = "Installing";
             // 330 is the room two cells offer, 2 * 170 - 10, and goes with the span of 2 given
             // after this maker. With a span of 1 the panel would run into its neighbour.
             return panel(c, 330);
         },
         2},
        {"OVHorizontalStoreProgressController",
         [=] {
             auto c = std::make_shared<OVHorizontalStoreProgressController>();
             c->message = "Signing out";
             return panel(c, 330);
         },
         2},
        {"OVInDeterminateProgressVC",
         [] {
             // Does not go through panel(): no nib is loaded explicitly and no frame is set, so
             // the view keeps the size its controller gives it. It still has to be kept alive like
             // the others.
             auto c = std::make_shared<OVInDeterminateProgressVC>();
             keptControllers().push_back(c);
             return c->view();
         }},
        {"OVHyperlinkTextView",
         [] {
             auto v = std::make_shared<OVHyperlinkTextView>(ui::Rect(0, 0, 160, 40));
             ui::TextAttributes plain;
             plain.font = OVFont::defaultRegularFontWithSize(12);
             plain.foregroundColor = OVThemeColor::settingsText();
             ui::AttributedString text("Read the terms first.", plain);
             // Starts as a copy of the plain attributes so that the linked word keeps the same
             // font; just the link and the colour differ.
             ui::TextAttributes link = plain;
             link.link = "https://example.org/terms";
             link.foregroundColor = OVThemeColor::primaryButton();
             // Start and length of "terms": "Read the " takes positions 0 to 8, so the word begins
             // at 9 and has 5 letters. Rewording the sentence means counting again.
             text.setAttributes(link, {9, 5});
             v->setAttributedString(text);
             // Lets the sheet's dark background show behind the text, which is the background its
             // colours are judged against.
             v->setDrawsBackground(false);
             return std::static_pointer_cast<ui::View>(v);
         }},
    };
}

} // namespace

// Exits with 2 on wrong usage, 1 when at least one output file could not be written and 0
// otherwise. Unreadable texts do not change the exit code; they appear in contrast.txt alone, so a
// caller has to read that file as well.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    // Creates missing parent folders too and accepts a folder that already exists. A failure
    // throws, which ends the run before anything is drawn.
    std::filesystem::create_directories(folder);
    // Installed before the first window or view is made, since they are created and shown under
    // it. The headless window server lets the gallery run without a display.
    ui::Application::setShared(std::make_shared<ui::Application>(std::make_unique<ui::HeadlessWindowServer>()));
    struct Sheet {
        const char* name;
        std::vector<Entry> entries;
    };
    // Building this table makes no views, just the recipes for them. A sheet's views are created
    // when its turn comes in the loop below. The name serves both as the file name and as the
    // label in the contrast report.
    const Sheet sheets[] = {
        {"backgrounds.png", backgrounds()},
        {"borders-and-lines.png", borders()},
        {"popovers.png", popovers()},
        {"fields-and-scrollers.png", fieldsAndScrollers()},
        {"sliders-and-meters.png", slidersAndMeters()},
        {"knobs.png", knobs()},
        {"buttons-and-switches.png", buttonsAndSwitches()},
        {"lists-and-panels.png", listsAndPanels()},
    };
    // Counts files that could not be written. A failed sheet does not stop the loop, so one run
    // reports each problem and still produces the remaining sheets.
    int failed = 0;
    std::string contrast;
    for (const Sheet& sheet : sheets) {
        std::string path = (folder / sheet.name).string();
        if (!renderSheet(path, sheet.entries, contrast)) {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            ++failed;
        }
    }
    // Texts a reader cannot make out, one a line; the gallery test expects none.
    if (FILE* report = std::fopen((folder / "contrast.txt").c_str(), "w")) {
        // Written even when there is nothing to report: an empty contrast.txt means no findings,
        // whereas a report that cannot be opened counts as a failure below.
        std::fputs(contrast.c_str(), report);
        std::fclose(report);
    } else {
        ++failed;
    }
    // Releases the controllers and their views while the application still exists. Left to the
    // static's own destruction, they would go after main has returned, when the shared application
    // is already null.
    keptControllers().clear();
    ui::Application::setShared(nullptr);
    return failed == 0 ? 0 : 1;
}
