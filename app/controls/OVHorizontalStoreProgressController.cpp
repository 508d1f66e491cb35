/*
 * Registers the layout during static initialisation, under the same name the constructor hands to
 * the base class.
 */
#include "app/controls/OVHorizontalStoreProgressController.h"

namespace {

bool registered =
    OVProgressController::registerLayout(OVHorizontalStoreProgressController::kNibName, /*withPlainBlock=*/false);

} // namespace

OVHorizontalStoreProgressController::OVHorizontalStoreProgressController(std::string nibName)
    : OVProgressController(std::move(nibName), kNibName) {}
