/*
 * Defines the default constructor out of line, with no setup added.
 */
#include "app/alerts/OVRateAlert.h"

OVRateAlert::OVRateAlert() = default;
