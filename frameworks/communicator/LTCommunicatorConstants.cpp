/*
 * Defines the process-wide logging switch, which is off at start-up.
 */
#include "frameworks/communicator/LTCommunicatorConstants.h"

std::atomic<bool> kShouldEnableLogs{false};
