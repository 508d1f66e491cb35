#include "driver/LTReaderGate.h"

#include <thread>

// A reader that loaded the old object entered before the replacement was published, so into a half that one of the
// two turns below waits for. One that read the phase before a turn but counts itself in after the writer saw its
// half empty loads its pointer after that, and so the new object.
void LTReaderGate::Drain() {
    for (int turn = 0; turn < 2; ++turn) {
        const uint32_t half = phase_.fetch_add(1, std::memory_order_seq_cst) & 1u;
        while (readers_[half].load(std::memory_order_seq_cst) != 0) {
            std::this_thread::yield();
        }
    }
}
