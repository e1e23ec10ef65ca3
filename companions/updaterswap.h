#pragma once

#include <QString>

// Where the file of a running program cannot be replaced (Windows), the updater's self-update
// moves its running file aside to RUZuroRuzaza_Old.exe and then renames the new updater, written
// and flushed beforehand under RUZuroRuzaza.exe_tmp, into its place. A run ended between these
// two renames leaves the updater folder without RUZuroRuzaza.exe, which then nothing could start.
// The launcher finishes such a swap before it starts the client, which starts the updater.
namespace updaterswap {

// When updaterFolder lacks RUZuroRuzaza.exe, renames the new updater into its place, or, without
// one, the previous updater back. True when the folder holds RUZuroRuzaza.exe afterwards.
bool FinishStoppedSwap(const QString& updaterFolder);

} // namespace updaterswap
