/*
 * Gives each item a process-wide serial, counted from 1, and has a dying item clear the back link
 * in constraints that may outlive it.
 */
#include "platform/ui/LayoutItem.h"

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutEngine.h"

#include <atomic>

namespace ui {
namespace {

uint64_t nextSerial() {
    static std::atomic<uint64_t> serial{1};
    return serial++;
}

} // namespace

LayoutItem::LayoutItem() : serial(nextSerial()) {}

LayoutItem::~LayoutItem() {
    for (auto& constraint : constraints) {
        constraint->setInstalledOn(nullptr);
    }
}

} // namespace ui
