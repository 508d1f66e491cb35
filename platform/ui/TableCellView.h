#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

#include <memory>

namespace ui {

class ImageView;
class TextField;

// Numbering as the platform's.
enum class BackgroundStyle { Normal = 0, Emphasized = 1, Raised = 2, Lowered = 3 };

// The usual view of a table cell: an object value, an optional text field and image view (the text field shows
// the object value's text when the table sets it), and the background style of the row (emphasized while the row
// is selected in a focused table). Tables reuse cell views; prepareForReuse runs before a view comes back.
class TableCellView : public View {
public:
    explicit TableCellView(Rect frame = {});
    ~TableCellView() override;

    const fnd::Value& objectValue() const { return objectValue_; }
    virtual void setObjectValue(fnd::Value value);
    const std::shared_ptr<TextField>& textField() const { return textField_; }
    // The field shows one line: text wider than the column ends in "…".
    void setTextField(std::shared_ptr<TextField> field);
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<ImageView> view) { imageView_ = std::move(view); }
    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    virtual void setBackgroundStyle(BackgroundStyle style);

    // The view is about to be handed out again by the table.
    virtual void prepareForReuse();

private:
    fnd::Value objectValue_;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<ImageView> imageView_;
    BackgroundStyle backgroundStyle_ = BackgroundStyle::Normal;
};

} // namespace ui
