#include "app/statusmenu/OVStatusSurroundSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusSurroundSection::OVStatusSurroundSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusSurroundSection::~OVStatusSurroundSection() = default;

std::shared_ptr<ui::View> OVStatusSurroundSection::make3DSurroundRow(ui::TableView&) { return nullptr; }
std::shared_ptr<ui::View> OVStatusSurroundSection::makeSpatialSurroundRow(ui::TableView&) { return nullptr; }
void OVStatusSurroundSection::bindSurroundValueChange() {}
