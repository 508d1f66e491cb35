#include "app/effectsui/OVEffectsUIStartup.h"

#include "app/effectsui/OV3DSurroundViewController.h"
#include "app/effectsui/OVEffectTileConfigurator.h"
#include "app/effectsui/OVEffectsViewController.h"
#include "app/effectsui/OVPreAmpPopOverVC.h"
#include "app/effectsui/OVSurroundingEffectTableCellView.h"

#include <utility>

void OVEffectsUIStartup::install(OVEffectsUIServices services) {
    OVEffectsUIServices::setShared(std::move(services));
    OVEffectsViewController::registerStoryboard();
    OVEffectTileConfigurator::registerTileNibs();
    OVSurroundingEffectTableCellView::registerClass();
    OVPreAmpPopOverVC::registerClass();
    OV3DSurroundViewController::registerStoryboard();
}
