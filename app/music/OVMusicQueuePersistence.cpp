#include "app/music/OVMusicQueuePersistence.h"

// Filled in once the queue's fields land; until then the queue restores and saves nothing.
void OVMusicQueuePersistence::restore(OVMusicPlayerQueue&) {}
void OVMusicQueuePersistence::save(OVMusicPlayerQueue&) {}
void OVMusicQueuePersistence::listsChanged(OVMusicPlayerQueue&) {}
void OVMusicQueuePersistence::rememberActiveItem(const std::shared_ptr<OVMediaItem>&) {}
