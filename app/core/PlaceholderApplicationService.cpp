/*
 * Completes inside the launch call itself, so an entry without work never holds up the services
 * after it.
 */
#include "app/core/PlaceholderApplicationService.h"

PlaceholderApplicationService::PlaceholderApplicationService(std::string name, std::string filledBy)
    : name_(std::move(name)), filledBy_(std::move(filledBy)) {}

void PlaceholderApplicationService::applicationDidFinishLaunching(const Notification&, Completion completion) {
    completion();
}
