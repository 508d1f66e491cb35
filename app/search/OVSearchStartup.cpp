#include "app/search/OVSearchStartup.h"

void OVSearchStartup::install() {}
