#pragma once

#include <memory>
#include <optional>
#include <string>

class OVStatusViewController;

namespace ui {
class ActionTarget;
class TableView;
class View;
} // namespace ui

// The status menu's content-source row: what kind of audio plays on what kind of output. Main thread only.
class OVStatusContentSourceSection {
public:
    static constexpr const char* kPlayStereoAs5_1In5_1DeviceKey = "PlayStereoAs5_1In5_1Device";

    explicit OVStatusContentSourceSection(OVStatusViewController& owner);
    ~OVStatusContentSourceSection();

    // Whether the row belongs in the menu now (the owner caches it as shouldShowPlaybackState).
    bool isContentSourceShown();
    // The row ("SystemContentSourceCell"); none when the table has no such cell.
    std::shared_ptr<ui::View> makeContentSourceRow(ui::TableView& table);

    // The last description key and image name the row showed; it shows them again while the capture player
    // reports no source (between songs, while capture restarts).
    const std::optional<std::string>& cachedContentSourceDescription() const { return cachedDescription_; }
    const std::optional<std::string>& cachedContentSourceImageName() const { return cachedImageName_; }

private:
    OVStatusViewController& owner_;
    std::optional<std::string> cachedDescription_;
    std::optional<std::string> cachedImageName_;
};
