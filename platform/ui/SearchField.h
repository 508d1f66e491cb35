#pragma once

#include "platform/ui/SearchFieldCell.h"
#include "platform/ui/TextField.h"

#include <cstdint>

namespace ui {

// A text field for search terms. Its action goes out as the user types, kSearchDelay after the last change (at
// once with sendsSearchStringImmediately), or only on Return with sendsWholeSearchString. The clear button empties
// the field and sends the action.
class SearchField : public TextField {
public:
    static constexpr double kSearchDelay = 0.3;

    explicit SearchField(Rect frame = {});
    SearchField(Rect frame, std::shared_ptr<SearchFieldCell> cell);
    ~SearchField() override;

    SearchFieldCell* searchFieldCell() const;
    bool sendsSearchStringImmediately() const { return immediately_; }
    void setSendsSearchStringImmediately(bool immediately) { immediately_ = immediately; }
    bool sendsWholeSearchString() const { return wholeString_; }
    void setSendsWholeSearchString(bool whole) { wholeString_ = whole; }

    void mouseDown(const Event& event) override;
    void textDidChange(const Notification& notification) override;

private:
    void cancelPendingSend();

    bool immediately_ = false;
    bool wholeString_ = false;
    uint64_t pendingSend_ = 0;
};

} // namespace ui
