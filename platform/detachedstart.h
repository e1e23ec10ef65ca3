#pragma once

#include <QString>
#include <QStringList>

// Starting a program that lives on after its starter has ended.
namespace platform {

// Starts program (a path; nothing in it is split) with arguments, each handed over as one
// argument, in workingFolder, and returns at once. False when it did not start, with
// *pErrorText (when given) telling why.
bool StartDetached(const QString& program, const QStringList& arguments, const QString& workingFolder,
                   QString* pErrorText);

} // namespace platform
