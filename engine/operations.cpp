#include "engine/talvoupdateimp.h"

// The update run and the install run arrive with their own changes. Until then each reports
// that it did nothing.

int CTalvoUpdateImp::UpdateRun()
{
    return -1;
}

int CTalvoUpdateImp::Load()
{
    return -1;
}
