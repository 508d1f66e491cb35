#include "app/statusmenu/OVStatusBoostSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusBoostSection::OVStatusBoostSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusBoostSection::~OVStatusBoostSection() = default;

std::shared_ptr<ui::View> OVStatusBoostSection::makeGainLiftRow(ui::TableView&) { return nullptr; }
void OVStatusBoostSection::bindBoostCallbacks() {}
void OVStatusBoostSection::refreshBoostRow() {}
void OVStatusBoostSection::showEffectsOffOverlay() {}
void OVStatusBoostSection::removeEffectsOffOverlay() {}
