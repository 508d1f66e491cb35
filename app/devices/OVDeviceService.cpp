/*
 * Falls back to the shared device manager when handed a null one.
 */
#include "app/devices/OVDeviceService.h"

#include "app/devices/OrvoDeviceManager.h"

OVDeviceService::OVDeviceService(std::shared_ptr<OrvoDeviceManager> manager)
    : manager_(manager ? std::move(manager) : OrvoDeviceManager::shared()) {}
