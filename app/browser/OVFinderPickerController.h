#pragma once

#include "app/media/OVMediaItem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVFinderPickerModel;

// Runs the file panel for adding songs (several files and folders at once, the supported media types, prompt
// "Add") and hands the chosen paths to its picker model, which walks folders off the main thread and makes the media
// items. Main thread only; the panel is modal, and the completion runs on the main queue (after the walk on OK, at
// once on Cancel).
class OVFinderPickerController {
public:
    using Items = std::vector<std::shared_ptr<OVMediaItem>>;
    using Completion = std::function<void(bool picked, std::optional<Items> items)>;

    static constexpr const char* kPromptKey = "Add";

    OVFinderPickerController();
    ~OVFinderPickerController();
    OVFinderPickerController(const OVFinderPickerController&) = delete;
    OVFinderPickerController& operator=(const OVFinderPickerController&) = delete;

    const std::shared_ptr<OVFinderPickerModel>& finderModel() const { return finderModel_; }

    // OK: true and the items made from the choice (possibly none); any other answer: false and no list.
    void pickMediaItems(Completion completion);

private:
    std::shared_ptr<OVFinderPickerModel> finderModel_;
};
