#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"

#include <optional>

// The import row's button: it draws all of itself, a rounded fill with its image at the left margin and its title
// beside it (or, without a title, the image centred).
class OVImportButton : public ui::Button {
public:
    explicit OVImportButton(ui::Rect frame = {});
    ~OVImportButton() override;

    // Horizontal margin around image and title.
    double offset = 8.0;
    std::optional<ui::Color> backgroundColor;
    double cornerRadius = 0.0;

    // Where drawing puts the image (none without one) and the title, in the bounds' coordinates.
    struct Layout {
        std::optional<ui::Rect> imageRect;
        ui::Rect titleRect;
    };
    Layout layout() const;

    void drawRect(const ui::Rect& dirtyRect) override;
};
