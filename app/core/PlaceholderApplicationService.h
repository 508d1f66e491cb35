#pragma once

#include "app/core/ApplicationService.h"

#include <string>

// An entry of the service list whose subsystem has not arrived yet: it keeps the entry's place and completes at once.
// `filledBy` names the subsystem whose service takes the place.
class PlaceholderApplicationService : public ApplicationService {
public:
    PlaceholderApplicationService(std::string name, std::string filledBy);

    std::string_view serviceName() const override { return name_; }
    bool isPlaceholder() const override { return true; }
    const std::string& filledBy() const { return filledBy_; }

    void applicationDidFinishLaunching(const Notification& notification, Completion completion) override;

private:
    std::string name_;
    std::string filledBy_;
};
