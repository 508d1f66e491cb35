#pragma once

#include "app/effectsui/OV3DViewDataSource.h"
#include "app/effectsui/OV3DViewDelegate.h"

#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <vector>

class OVMultiStateButton;

namespace ui {
class Control;
}

// The top-down picture of the listener with a button per speaker around it, and a dashed line to each shown
// speaker. It decides nothing about audio: places, pictures and states come from the data source, clicks go to the
// delegate. The buttons are made while the view draws, once per build; whoever wants them rebuilt clears
// threeDViewDrawn and marks the view for display, nothing more, so a settled view does no work per frame. Not
// flipped. Main thread only.
class OV3DView : public ui::View {
public:
    static constexpr int kChannelButtonCount = 8;
    // Tags of the buttons that the centre support and the surround mode hide.
    static constexpr int64_t kLeftTweeterTag = 4;
    static constexpr int64_t kRightTweeterTag = 5;
    static constexpr int64_t kCenterTag = 7;

    explicit OV3DView(ui::Rect frame = {});
    ~OV3DView() override;

    // The buttons of the current build, in tag order; empty before the first build.
    const std::vector<std::shared_ptr<OVMultiStateButton>>& channelButtonList() const { return channelButtonList_; }
    std::weak_ptr<OV3DViewDataSource> viewDataSource() const { return viewDataSource_; }
    void setViewDataSource(std::weak_ptr<OV3DViewDataSource> dataSource) { viewDataSource_ = std::move(dataSource); }
    std::weak_ptr<OV3DViewDelegate> viewDelegate() const { return viewDelegate_; }
    void setViewDelegate(std::weak_ptr<OV3DViewDelegate> delegate) { viewDelegate_ = std::move(delegate); }
    // Whether the current build's buttons exist; false has the next draw build them again.
    bool threeDViewDrawn() const { return threeDViewDrawn_; }
    void setThreeDViewDrawn(bool drawn) { threeDViewDrawn_ = drawn; }

    void drawRect(const ui::Rect& dirtyRect) override;
    // Re-reads one button's pictures, state and visibility; an index without a button does nothing.
    void refreshChannel(int64_t index);
    // The channel labels are the panel's; the view only clears the shared flag that shows them.
    void hideChannelLabels();

    // Actions: of every speaker button; of level sliders and a full-bass slider an interface file may wire here.
    void channelSelected(ui::Control* sender);
    void channelSliderValueChanged(ui::Control* sender);
    void fullBassSliderAction(ui::Control* sender);

    // From the buttons' tracking areas: entering shows the hover picture while 3D is on, leaving puts the button's
    // own picture back.
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;

private:
    void buildChannelButtons(OV3DViewDataSource& dataSource);
    void drawSpeakerLines(OV3DViewDataSource& dataSource);
    void drawListener(OV3DViewDataSource& dataSource);
    // The button the event's tracking area belongs to, when it is one of this build's.
    OVMultiStateButton* channelButtonForEvent(const ui::Event& event) const;
    // Whether the button of a tag is shown for the centre support and surround mode.
    static bool isTagShown(int64_t tag, bool centerSupported, int64_t surroundMode);

    std::vector<std::shared_ptr<OVMultiStateButton>> channelButtonList_;
    std::weak_ptr<OV3DViewDataSource> viewDataSource_;
    std::weak_ptr<OV3DViewDelegate> viewDelegate_;
    bool threeDViewDrawn_ = false;
};
