#pragma once

#include "app/controls/OVDragAndDropViewFeedback.h"

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/View.h"

#include <memory>

// The blue capsule over the player bar that tells where dropped songs go. The drop zone switches it on while a
// drag is over the bar; while on, the pointer over the hint shows the text and the capsule, and leaving it hides
// both. The text field belongs to whoever lays the hint out; it is held weakly.
class OVFeedbackView : public ui::View, public OVDragAndDropViewFeedback {
public:
    static constexpr ui::Color kCapsuleFill = ui::Color::rgb(0.140625, 0.234375, 0.3671875, 0.94);
    static constexpr ui::Color kCapsuleStroke = ui::Color::rgb(0.2421875, 0.546875, 0.9921875, 1.0);
    static constexpr double kCapsuleStrokeWidth = 3.0;
    static constexpr double kTextSize = 14.0;
    static constexpr const char* kFeedbackText = "Songs will be added to \"Up next\" list";

    explicit OVFeedbackView(ui::Rect frame = {});

    std::shared_ptr<ui::TextField> textField() const { return textField_.lock(); }
    void setTextField(const std::shared_ptr<ui::TextField>& field) { textField_ = field; }

    bool shouldDrawFeedback() const { return shouldDrawFeedback_; }
    void setShouldDrawFeedback(bool draw) override { shouldDrawFeedback_ = draw; }
    bool shouldShowFeedback() const { return shouldShowFeedback_; }
    void setShouldShowFeedback(bool show) override { shouldShowFeedback_ = show; }
    // Made the first time the hint is on while tracking areas are updated, and kept for the life of the view.
    const std::shared_ptr<ui::TrackingArea>& trackingArea() const { return trackingArea_; }

    // Hidden white italic text; the player's controller calls it once as it wires its drop zone.
    void setUpFeedbackText();

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void updateTrackingAreas() override;
    void drawRect(const ui::Rect& dirtyRect) override;

    std::shared_ptr<ui::TextField> feedbackTextField() const override { return textField(); }
    ui::View& feedbackHostView() override { return *this; }

private:
    std::weak_ptr<ui::TextField> textField_;
    bool shouldDrawFeedback_ = false;
    std::shared_ptr<ui::TrackingArea> trackingArea_;
    bool shouldShowFeedback_ = false;
};
