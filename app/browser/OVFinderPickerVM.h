#pragma once

#include <memory>

class OVFinderPickerController;

// What the local library view model keeps to reach the file picker: the one picker controller, for its life.
class OVFinderPickerVM {
public:
    OVFinderPickerVM();
    ~OVFinderPickerVM();

    const std::shared_ptr<OVFinderPickerController>& finderPicker() const { return finderPicker_; }

private:
    std::shared_ptr<OVFinderPickerController> finderPicker_;
};
