#pragma once

#include "app/controls/OVCustomTextFieldDelegate.h"
#include "app/login/OVSegmentedTextFieldViewControllerDelegate.h"

#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class OVCustomTextSegment;

// The six-box one-time-code field: one digit per box, the focus moving on after a digit and back on delete, a pasted
// code spread from the focused box on. `otp` is the boxes' texts joined; the delegate hears of every change that
// may have made it complete. The view is built from the nib "OVSegmentedTextFieldViewController" on first use of
// `view()` or of any box; the boxes are edited by the `OVOTPFieldEditor` of the `OVChildWindow` they are shown in.
// Make it with std::make_shared: the boxes hold it weakly. Main thread only.
class OVSegmentedTextFieldViewController : public ui::ViewController,
                                           public ui::TextFieldDelegate,
                                           public OVCustomTextFieldDelegate {
public:
    static constexpr const char* kNibName = "OVSegmentedTextFieldViewController";
    static constexpr size_t kSegmentCount = 6;
    // What a box or a paste may hold.
    static constexpr const char* kDigitsPattern = "^[0-9]+$";

    OVSegmentedTextFieldViewController();
    ~OVSegmentedTextFieldViewController() override;

    // Registers the nib's builder unless something else is registered under its name (a test's layout).
    static void registerNib();

    // Outlets: the six boxes, left to right (tags 0 to 5).
    std::shared_ptr<OVCustomTextSegment> segment1;
    std::shared_ptr<OVCustomTextSegment> segment2;
    std::shared_ptr<OVCustomTextSegment> segment3;
    std::shared_ptr<OVCustomTextSegment> segment4;
    std::shared_ptr<OVCustomTextSegment> segment5;
    std::shared_ptr<OVCustomTextSegment> segment6;

    // segment1 … segment6 in order (the view is loaded first); a box's index is its tag.
    const std::vector<std::shared_ptr<OVCustomTextSegment>>& segments();
    // The box after this one, or nullptr after the last.
    std::shared_ptr<OVCustomTextSegment> nextSegment(const OVCustomTextSegment& segment);
    // Focuses the box when it is empty; otherwise, and for nullptr, ends the editing of the field.
    void setResponder(OVCustomTextSegment* segment);
    std::string generateFinalText() const;
    // Empties the code and every box and focuses the first box.
    void clearAll();

    const std::string& otp() const { return otp_; }
    void setOtp(std::string otp) { otp_ = std::move(otp); }
    // The last accepted text of the box being edited.
    const std::string& previosStringValue() const { return previosStringValue_; }
    std::weak_ptr<OVSegmentedTextFieldViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<OVSegmentedTextFieldViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    void loadView() override;
    // Lists the boxes, hands them their delegates and gives them their look.
    void awakeFromNib();

    void controlTextDidBeginEditing(const Notification& notification) override;
    void controlTextDidChange(const Notification& notification) override;
    void handleDeletion(OVCustomTextSegment& segment) override;
    void handlePaste(const std::string& text, OVCustomTextSegment& segment) override;

    // Whether the text is digits only (and not empty).
    static bool isAccepted(const std::string& text);

private:
    // The box a text field notification is about, or nullptr.
    OVCustomTextSegment* segmentOf(const Notification& notification) const;
    // Rebuilds the code; tells the delegate when `always` or when the code is complete.
    void codeChanged(bool always);

    std::vector<std::shared_ptr<OVCustomTextSegment>> segments_;
    std::string previosStringValue_;
    std::string otp_;
    std::weak_ptr<OVSegmentedTextFieldViewControllerDelegate> delegate_;
};
