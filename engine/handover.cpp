#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"

#include <QProcess>
#include <QThread>

using pathutil::Local;

namespace {

constexpr int kStartAttempts = 3;
constexpr unsigned long kPauseBetweenAttemptsMs = 300;

} // namespace

// The updater that takes over from this one (after a self-update or the conversion of an old
// tree) was written a moment ago, and a program that was just written may be held briefly (a
// virus scanner reading it; Wine under load fails a start now and then): its start is tried a
// few times, each failure logged with its reason, before the run gives up.
bool CTalvoUpdateImp::StartTakingOverUpdater(const QString& program, const QStringList& arguments)
{
    m_pProcess->setProgram(program);
    m_pProcess->setArguments(arguments);
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        if (m_pProcess->startDetached())
            return true;
        Trace(1, "<error>start of [%s] fail, attempt %d of %d: %s", Local(program).constData(), attempt,
              kStartAttempts, Local(m_pProcess->errorString()).constData());
        if (attempt < kStartAttempts)
            QThread::msleep(kPauseBetweenAttemptsMs);
    }
    return false;
}
