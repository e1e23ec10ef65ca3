#pragma once

#include <QString>

// The rollback program (R/<version>/RUZuroRuzazaDir/TLRollback.exe): asks, goes back to the
// earlier version, starts its client. 0 after a rollback, 1 when none was made.
int RunRollback(const QString& root);
