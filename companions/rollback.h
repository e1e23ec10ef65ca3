#pragma once

#include <QString>

// Going back from the version start.ini names to the complete version recorded before it. The
// version left stays on disk and in the records, so the next update offers it again.
struct RollbackPlan
{
    QString strRoot;
    QString strFrom; // the launched version
    QString strTo;   // empty when there is no earlier complete version
};

// The latest version recorded before the launched one whose folder is complete (layout marker
// and client program). Copies an update set aside ("<version>_old") are never gone back to.
RollbackPlan PlanRollback(const QString& root);

// Ends the client's processes, then points start.ini, the root's links, the start menu and the
// uninstall entry at plan.strTo. False with *pFailure set when start.ini could not be switched.
bool CarryOutRollback(const RollbackPlan& plan, QString* pFailure);
