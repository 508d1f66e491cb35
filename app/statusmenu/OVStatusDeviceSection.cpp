#include "app/statusmenu/OVStatusDeviceSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusDeviceSection::OVStatusDeviceSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusDeviceSection::~OVStatusDeviceSection() = default;

std::shared_ptr<ui::View> OVStatusDeviceSection::makeOutputDeviceRow(ui::TableView&) { return nullptr; }
std::shared_ptr<ui::View> OVStatusDeviceSection::makeOutputDeviceListRow(ui::TableView&) { return nullptr; }
int OVStatusDeviceSection::outputDeviceCount() { return 0; }
void OVStatusDeviceSection::collapseDevicesView() {}
void OVStatusDeviceSection::tearDown() {}
