#include "app/login/OVLoginStartup.h"

void OVLoginStartup::install() {}
