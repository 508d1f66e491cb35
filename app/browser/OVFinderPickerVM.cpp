/*
 * Creates the picker controller together with the view model that shares it.
 */
#include "app/browser/OVFinderPickerVM.h"

#include "app/browser/OVFinderPickerController.h"

OVFinderPickerVM::OVFinderPickerVM() : finderPicker_(std::make_shared<OVFinderPickerController>()) {}

OVFinderPickerVM::~OVFinderPickerVM() = default;
