#pragma once

#include "platform/foundation/testsupport/Eventually.h"

namespace hal::test {

// The device layer's tests wait on the sound server and the tools that play and record through the project's one
// bounded poll.
using fnd::test::eventually;

} // namespace hal::test
