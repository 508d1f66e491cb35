/*
 * Builds the shared lock on the first call, thread-safely, as C++11 guarantees.
 */
#include "driver/LTAudioDriverMutex.h"

LTAudioDriverMutex& LTAudioDriverMutex::GetInstance() {
    static LTAudioDriverMutex instance;
    return instance;
}
