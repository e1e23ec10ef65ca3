#include "ui/ruzuroruzaza.h"

// Reads the local configuration, creates the log and the engine and starts the first work.
// The engine does not exist yet; the dialog shows its pages without it.
void RUZuroRuzaza::InitEngine()
{
}
