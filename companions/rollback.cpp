/*
 * Rollback in two steps: PlanRollback only reads and picks the target, CarryOutRollback ends the
 * client and lets the engine switch. The caller must check that strTo is not empty before carrying
 * the plan out.
 */
#include "companions/rollback.h"

#include "companions/installedtree.h"
#include "engine/talvoupdateimp.h"

namespace {

// How long the client may take to end before start.ini changes under it.
constexpr int kClientEndWaitMs = 5000;

} // namespace

RollbackPlan PlanRollback(const QString& root)
{
    RollbackPlan plan{root, installedtree::LaunchedVersion(root), QString()};
    const QStringList recorded = installedtree::RecordedVersions(root);
    const int launched = recorded.indexOf(plan.strFrom);
    // With 1.0, 1.1, 1.2 recorded and 1.2 launched, this tries 1.1, then 1.0. An unrecorded
    // launched version gives index -1, so the loop never runs and strTo stays empty.
    for (int i = launched - 1; i >= 0; --i) {
        const QString& version = recorded.at(i);
        if (!version.endsWith(QLatin1String("_old")) && installedtree::IsCompleteVersion(root, version)) {
            plan.strTo = version;
            break;
        }
    }
    return plan;
}

bool CarryOutRollback(const RollbackPlan& plan, QString* pFailure)
{
    installedtree::EndProcessesBelow(plan.strRoot, QStringLiteral("TLClient.exe"), kClientEndWaitMs);
    CTalvoUpdateImp engine;
    engine.SetProductName(installedtree::ProductName(plan.strRoot));
    if (engine.SwitchToInstalledVersion(plan.strRoot + QLatin1Char('/') + plan.strTo))
        return true;
    *pFailure = QStringLiteral("无法修改 start.ini，仍使用版本 %1。").arg(plan.strFrom);
    return false;
}
