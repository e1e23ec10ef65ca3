#include "engine/talvoupdateimp.h"

// The server queries, the update run and the install run arrive with their own changes. Until
// then each reports that it did nothing: the check finds no update, the runs fail.

int CTalvoUpdateImp::CheckUpdate()
{
    return 0;
}

int CTalvoUpdateImp::UpdateRun()
{
    return -1;
}

int CTalvoUpdateImp::Load()
{
    return -1;
}

int CTalvoUpdateImp::QueryNeedSpace(QString /*strNeedSpace*/)
{
    return -1;
}
