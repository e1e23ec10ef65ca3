#include "engine/reservednames.h"

#include <QStringList>

namespace reservednames {

namespace {

// Files and folders of the installation root that runs, conversions and clean-ups make, move
// or remove, and the folders the clean-up deletes by name.
const char* const kRootNames[] = {
    "RUZuroRuzazaDir",        "RUZuroRuzaza.exe",         "RUZuroRuzaza_Old.exe",  "TLClient_NewDirConstructure",
    "TLClient_OldDirConstructure", "TLClient.exe",        "TLClientRemain.exe",    "Start.exe",
    "start.ini",              "VersionRecord.ini",        "RecordOldFilePath.ini", "IsNewDirConstructure.ini",
    "TLRollback.lnk",         "DownUpdateLog",            "log.dat",               "bak",
    "MD",                     "trader",                   "log_files",             "logfiles",
    "unzipTmp",               "productNew.ini",           "selfupdate.ini",        "ReleaseRecord.ini",
};

// The set-aside of a folder ("_old"), the backup of a replaced file ("_bak") and the old
// layout's backups (".bak") are made beside the original.
const char* const kRootSuffixes[] = {"_old", "_bak", ".bak"};

// Names Windows gives to devices in every folder, with or without an extension.
const char* const kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                    "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6",
                                    "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

const char kUpdaterName[] = "RUZuroRuzaza.exe";

// Windows compares names without regard to case: "BAK" is the folder "bak".
QString AsTheFileSystemSeesIt(const QString& name)
{
    return name.toLower();
}

bool IsDeviceName(const QString& seen)
{
    const QString stem = seen.left(seen.indexOf(QLatin1Char('.')) < 0 ? seen.size() : seen.indexOf(QLatin1Char('.')));
    for (const char* device : kDeviceNames)
        if (stem == QString::fromLatin1(device).toLower())
            return true;
    return false;
}

bool IsRootName(const QString& seen)
{
    for (const char* name : kRootNames)
        if (seen == QString::fromLatin1(name).toLower())
            return true;
    // Folders the clean-up removes and the run fills again.
    if (seen == QStringLiteral("无权限") || seen == QStringLiteral("替换_模拟盘"))
        return true;
    for (const char* suffix : kRootSuffixes)
        if (seen.endsWith(QLatin1String(suffix)))
            return true;
    return false;
}

} // namespace

const char* WhyNotAPortableName(const QString& name)
{
    if (name.isEmpty())
        return "it is empty";
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return "it holds a control character";
        if (QStringLiteral("/\\:*?\"<>|").contains(c))
            return "it holds a character Windows refuses in names (/ \\ : * ? \" < > |)";
    }
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return "it names a folder itself";
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char('.')) ||
        name.endsWith(QLatin1Char(' ')))
        return "it begins or ends with a dot or a space";
    if (IsDeviceName(AsTheFileSystemSeesIt(name)))
        return "it is a Windows device name";
    return nullptr;
}

QString PrintableName(const QString& name)
{
    QString shown;
    for (const QChar c : name)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F
                     ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                     : QString(c);
    return shown;
}

bool IsUsableVersionFolderName(const QString& version)
{
    if (!IsPortableName(version))
        return false;
    const QString seen = AsTheFileSystemSeesIt(version);
    return !IsRootName(seen);
}

bool IsUsableUpdaterName(const QString& name)
{
    return name == QLatin1String(kUpdaterName);
}

} // namespace reservednames
