/*
 * Holds the one global launcher link, which is null until the launcher sets it.
 */
#include "frame/ui/launcherlink.h"

LauncherLink* launcher_link = nullptr;
