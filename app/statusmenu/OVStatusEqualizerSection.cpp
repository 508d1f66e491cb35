#include "app/statusmenu/OVStatusEqualizerSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusEqualizerSection::OVStatusEqualizerSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusEqualizerSection::~OVStatusEqualizerSection() = default;

std::shared_ptr<ui::View> OVStatusEqualizerSection::makeEqualizerRow(ui::TableView&) { return nullptr; }
std::shared_ptr<ui::View> OVStatusEqualizerSection::makePresetListRow(ui::TableView&) { return nullptr; }
double OVStatusEqualizerSection::presetListHeight() { return 118; }
void OVStatusEqualizerSection::bindEqualizerCallback() {}
void OVStatusEqualizerSection::collapseEqualizerView() {}
void OVStatusEqualizerSection::removePresetList() {}
