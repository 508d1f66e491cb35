/*
 * The constructor supplies only the pass string and mask; the base does the work.
 */
#include "app/core/LTQuickPlay.h"

LTQuickPlay::LTQuickPlay() : OVByteScrambler(kPassString, kProductMask) {}
