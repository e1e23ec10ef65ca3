#pragma once

// Registers the compiled-in pictures under ":/RUZuroRuzaza/". They live in a static library,
// whose resource table the linker would otherwise drop; safe to call more than once.
void EnsureResourcesLoaded();
