#pragma once

#include "app/eqpanels/OVEqLineViewDelegate.h"

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class OVEQAnimator;
class OVEQLineView;
class OVEQViewDataSource;
class OVEQViewDelegate;

// The equalizer's curve: a band line per band (asked of the data source at every draw and hit test, never kept), a
// smooth fill through the band values, the 0 dB line and a knob per band. Drawn back to front: guide lines, the fill
// (covering them inside the curve), the 0 dB line, the knobs. Not flipped, so higher gains lie higher.
//
// The pointer: hovering highlights the band under it and, within 8 points of the knob's height, shows the band's dB
// box (an application-local mouse-moved monitor feeds it, so moves over the box above the curve count too); a press
// on a band and a drag report every step without animation, a click without a drag sets the clicked height with
// animation. Without a delegate no gesture changes a value. Typing into a dB box is the value edit mode (the flag
// `hasEQValueEditMode` of the service locator's defaults); it ends at the commit, at the next press or drag, or
// when someone calls exitEditingMode. Main thread only.
class OVEQView : public ui::View, public OVEqLineViewDelegate {
public:
    static constexpr double kKnobZone = 8;
    static constexpr double kFillInset = 8;
    static constexpr double kZeroLineInset = 6;
    // After a typed commit the box comes back for a moment, then goes.
    static constexpr double kHoverReturnDelay = 0.4;
    static constexpr double kHoverRemoveDelay = 2.4;
    static constexpr uint16_t kReturnKeyCode = 36;
    static constexpr uint16_t kEscapeKeyCode = 53;

    explicit OVEQView(ui::Rect frame = {});
    ~OVEQView() override;

    std::weak_ptr<OVEQViewDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<OVEQViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::weak_ptr<OVEQViewDataSource> datasource() const { return datasource_; }
    void setDatasource(std::weak_ptr<OVEQViewDataSource> datasource) { datasource_ = std::move(datasource); }
    OVEQAnimator& contentAnimator() { return *contentAnimator_; }
    const std::shared_ptr<OVEQLineView>& activeLine() const { return activeLine_; }
    const std::shared_ptr<OVEQLineView>& lastActiveLine() const { return lastActiveLine_; }
    bool trackMouseDragEvent() const { return trackMouseDragEvent_; }
    bool handleMouseUp() const { return handleMouseUp_; }
    bool disableInteraction() const { return disableInteraction_; }
    void setDisableInteraction(bool disable) { disableInteraction_ = disable; }
    bool deactiveState() const { return deactiveState_; }
    void setDeactiveState(bool inactive);

    // The panel made or changed its band lines: animated, the curve glides from what it showed to the new values.
    void reloadLines(bool animated);
    // Leaves value edit mode (nothing when not in it); the band typed into keeps its ghost knob.
    void exitEditingMode();
    // Commits what is typed in the active band's dB box.
    void endPresetEditingMode();
    void viewWillDisappear();

    // The band lines' delegate.
    void eqLineValueChangeDidBegin() override;
    void valueDidChangeForLine(OVEQLineView& line) override;
    bool shouldEnableEQEditing() override;

    void drawRect(const ui::Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void mouseMoved(const ui::Event& event) override;
    void keyDown(const ui::Event& event) override;

private:
    // The monitor's step: hover only while the curve's window is key; the event always goes on.
    void monitorMouseMoved(const ui::Event& event);
    // Collects the lines in index order, up to the first the data source does not give.
    std::vector<std::shared_ptr<OVEQLineView>> lines();
    std::shared_ptr<OVEQLineView> lineHitAt(ui::Point point);
    void handleMouseEvent(const ui::Event& event, bool mouseUp);
    static bool inValueEditMode();

    std::weak_ptr<OVEQViewDelegate> delegate_;
    std::weak_ptr<OVEQViewDataSource> datasource_;
    std::unique_ptr<OVEQAnimator> contentAnimator_;
    std::shared_ptr<OVEQLineView> activeLine_;
    std::shared_ptr<OVEQLineView> lastActiveLine_;
    bool trackMouseDragEvent_ = false;
    bool handleMouseUp_ = false;
    bool disableInteraction_ = false;
    bool deactiveState_ = false;
    std::optional<uint64_t> mouseMovedEventMonitor_;
};
