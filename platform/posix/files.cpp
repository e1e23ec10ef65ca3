#include "platform/files.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool RenamePath(const QString& from, const QString& to, int* pErrorCode)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    struct stat existing {};
    int error = 0;
    if (::lstat(target.constData(), &existing) == 0)
        error = EEXIST;
    else if (std::rename(source.constData(), target.constData()) != 0)
        error = errno;
    if (pErrorCode != nullptr)
        *pErrorCode = error;
    return error == 0;
}

int LastErrorCode()
{
    return errno;
}

bool SetCurrentFolder(const QString& folder, int* pErrorCode)
{
    const bool ok = ::chdir(QFile::encodeName(folder).constData()) == 0;
    if (pErrorCode != nullptr)
        *pErrorCode = ok ? 0 : errno;
    return ok;
}

void IgnoreFileSizeLimitSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace platform
