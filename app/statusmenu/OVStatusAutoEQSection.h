#pragma once

#include "platform/ui/ActionTarget.h"

#include <memory>

class OVAutoEQTableCellView;
class OVStatusViewController;

namespace ui {
class TableView;
class View;
} // namespace ui

// The status menu's Auto-EQ row: the switch, the two-line title and the chosen headphone's name. The row keeps no
// state: every build reads the Auto-EQ object afresh. Building it registers nothing; the owner's one observer of
// "DeviceProfileUpdatedNotification" reloads it. The switch's action comes here (the section is its target). Main
// thread only.
class OVStatusAutoEQSection : public ui::ActionTarget {
public:
    static constexpr const char* kTitle = "Headphone\nEQ";
    // The Auto-EQ object's name for "no headphone chosen yet", and what the row shows instead (neither localised).
    static constexpr const char* kSearchForHeadphones = "Search for Headphones";
    static constexpr const char* kSelectHeadphone = "Select Headphone";

    explicit OVStatusAutoEQSection(OVStatusViewController& owner);
    ~OVStatusAutoEQSection() override;

    // The row's cell with its controls laid out (352 × 56), as the table's factory for "AutoEQ" makes it.
    static std::shared_ptr<OVAutoEQTableCellView> makeAutoEQCell();

    // The row ("AutoEQ"); none when the table has no such cell.
    std::shared_ptr<ui::View> makeAutoEQRow(ui::TableView& table);
    // The switch: on only with a headphone model chosen; announces the change and refreshes an open equalizer
    // panel and the row.
    void autoEQState(ui::ActionTarget* sender);
    // Reloads the row and, when shown, the content-source row.
    void reloadAutoEQRow();

private:
    OVStatusViewController& owner_;
};
