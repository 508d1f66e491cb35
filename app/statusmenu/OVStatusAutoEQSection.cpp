#include "app/statusmenu/OVStatusAutoEQSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusAutoEQSection::OVStatusAutoEQSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusAutoEQSection::~OVStatusAutoEQSection() = default;

std::shared_ptr<ui::View> OVStatusAutoEQSection::makeAutoEQRow(ui::TableView&) { return nullptr; }
void OVStatusAutoEQSection::reloadAutoEQRow() {}
