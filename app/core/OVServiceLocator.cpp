/*
 * Owns the process-wide locator; reset() builds the new finder first and only then destroys the
 * old one.
 */
#include "app/core/OVServiceLocator.h"

OVServiceLocator& OVServiceLocator::sharedServiceLocator() {
    static OVServiceLocator shared;
    return shared;
}

OVServiceLocator::OVServiceLocator() : serviceFinder_(std::make_unique<OVServiceFinder>()) {}

void OVServiceLocator::reset() {
    serviceFinder_ = std::make_unique<OVServiceFinder>();
}
