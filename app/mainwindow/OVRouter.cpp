#include "app/mainwindow/OVRouter.h"
