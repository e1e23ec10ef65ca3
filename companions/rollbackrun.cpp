/*
 * Runs one rollback as a chain of plan, question, rollback and client start, where each step that
 * fails or is declined ends the run with 1.
 */
#include "companions/rollbackrun.h"

#include "companions/companionapp.h"
#include "companions/launch.h"
#include "companions/rollback.h"

int RunRollback(const QString& root)
{
    const RollbackPlan plan = PlanRollback(root);
    // An empty strTo means no target; strFrom then tells a missing client from one without an
    // earlier version.
    if (plan.strTo.isEmpty()) {
        TellUser(plan.strFrom.isEmpty() ? QStringLiteral("没有找到已安装的客户端。")
                                        : QStringLiteral("版本 %1 之前没有可以回退的版本。").arg(plan.strFrom));
        return 1;
    }
    if (!AskUser(QStringLiteral("要从版本 %1 回退到版本 %2 吗？运行中的客户端将被关闭。").arg(plan.strFrom, plan.strTo)))
        return 1;
    QString failure;
    if (!CarryOutRollback(plan, &failure)) {
        TellUser(failure);
        return 1;
    }
    const LaunchOutcome started = StartLaunchedClient(root, {});
    if (!started.bStarted) {
        TellUser(QStringLiteral("已回退到版本 %1，但客户端未能启动。").arg(plan.strTo));
        return 1;
    }
    return 0;
}
