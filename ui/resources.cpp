/*
 * Registers the resources once, through a static local whose initialisation is thread-safe.
 */
#include "ui/resources.h"

#include <QtGlobal>

static void RegisterCompiledResources()
{
    // This macro declares a function, so it must stay outside any namespace.
    Q_INIT_RESOURCE(resources);
}

void EnsureResourcesLoaded()
{
    static const bool registered = (RegisterCompiledResources(), true);
    (void)registered;
}
