#pragma once

#include "app/core/ApplicationService.h"

#include <memory>

class OrvoDeviceManager;

// The base of the device code's start-up services: each works on one device manager (the program's own unless a
// test hands it another) and never fails the chain.
class OVDeviceService : public ApplicationService {
public:
    explicit OVDeviceService(std::shared_ptr<OrvoDeviceManager> manager = nullptr);

protected:
    OrvoDeviceManager& manager() const { return *manager_; }
    const std::shared_ptr<OrvoDeviceManager>& sharedManager() const { return manager_; }

private:
    std::shared_ptr<OrvoDeviceManager> manager_;
};
