#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What the launcher, the rollback and the uninstaller share with the updater's window: the same
// DPI handling, the Chinese font and the message box.

// The program's whole life: its arguments read, the application object made and set up, then
// run(folder of the program, arguments). The arguments stay out of the application object,
// which would take Qt's own options (-style, -platform, ...) away from a client started with them.
int RunCompanion(int argc, char* argv[],
                 const std::function<int(const QString& programFolder, const QStringList& arguments)>& run);

// A notice with one confirm button.
void TellUser(const QString& message);
// A question answered with 是 (true) or 否.
bool AskUser(const QString& message);
