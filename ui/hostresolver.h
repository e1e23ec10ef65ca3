#pragma once

#include "ui/localconfig.h"

// The lookup that turns the server's host name into an address: the platform's resolver, or one
// a test puts in its place (a slow name server, say).
HostResolver CurrentHostResolver();
// An empty resolver puts the platform's back.
void UseHostResolver(HostResolver resolver);
