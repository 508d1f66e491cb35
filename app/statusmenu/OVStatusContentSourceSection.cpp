#include "app/statusmenu/OVStatusContentSourceSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusContentSourceSection::OVStatusContentSourceSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusContentSourceSection::~OVStatusContentSourceSection() = default;

bool OVStatusContentSourceSection::isContentSourceShown() { return false; }
std::shared_ptr<ui::View> OVStatusContentSourceSection::makeContentSourceRow(ui::TableView&) { return nullptr; }
