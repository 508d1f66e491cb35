#include "app/statusmenu/OVStatusPlayerSection.h"

#include "app/statusmenu/OVStatusViewController.h"

OVStatusPlayerSection::OVStatusPlayerSection(OVStatusViewController& owner) : owner_(owner) {}

OVStatusPlayerSection::~OVStatusPlayerSection() = default;

std::shared_ptr<ui::View> OVStatusPlayerSection::makeMiniPlayerRow(ui::TableView&) { return nullptr; }
void OVStatusPlayerSection::refreshPrevNext() {}
void OVStatusPlayerSection::playbackDidCompleted() {}
void OVStatusPlayerSection::playbackStateChange(const fnd::NotificationCenter::Notification&) {}
void OVStatusPlayerSection::updateProgressUI(const fnd::NotificationCenter::Notification&) {}
std::shared_ptr<ui::View> OVStatusPlayerSection::makeAppListHeader(ui::TableView&) { return nullptr; }
std::shared_ptr<ui::View> OVStatusPlayerSection::makeAppListRow(ui::TableView&) { return nullptr; }
void OVStatusPlayerSection::tearDown() {}
