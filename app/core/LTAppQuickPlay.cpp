/*
 * The constructor supplies only the pass string and mask; the base does the work.
 */
#include "app/core/LTAppQuickPlay.h"

LTAppQuickPlay::LTAppQuickPlay() : OVByteScrambler(kPassString, kProductMask) {}
