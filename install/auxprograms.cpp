#include "engine/talvoupdateimp.h"

#include "engine/pathutil.h"
#include "platform/programs.h"

#include <QDir>

using pathutil::Local;

// The version's own clean-up programs; what they do is theirs. One that is missing or cannot be
// started is skipped; one that does not end holds the run, as there is no time limit.
void CTalvoUpdateImp::RunCmd()
{
    const QString workingFolder = QDir::toNativeSeparators(m_strNewVersionDir);
    for (const char* program : {"/clearOld.exe", "/sqlconsole.exe"}) {
        const QString path = QDir::toNativeSeparators(m_strNewVersionDir + QLatin1String(program));
        Trace(4, "RunCmd [%s]", Local(path).constData());
        platform::RunProgramAndWait(path, workingFolder);
    }
}
