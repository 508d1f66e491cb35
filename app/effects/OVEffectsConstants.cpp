/*
 * Tests membership by a linear search comparing whole, case-sensitive names.
 */
#include "app/effects/OVEffectsConstants.h"

#include <algorithm>

namespace oveffects {

bool isLegacyMacModel(std::string_view modelName) {
    return std::find(kLegacyMacModels.begin(), kLegacyMacModels.end(), modelName) != kLegacyMacModels.end();
}

} // namespace oveffects
