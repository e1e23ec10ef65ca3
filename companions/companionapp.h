#pragma once

#include <QString>

// What the launcher, the rollback and the uninstaller share with the updater's window: the same
// DPI handling, the Chinese font and the message box.

// Before the application object exists: the updater's DPI settings.
void PrepareCompanionDpi();
// After it exists: the font substitution and the window icon.
void SetUpCompanionApplication();
// A notice with one confirm button.
void TellUser(const QString& message);
// A question answered with 是 (true) or 否.
bool AskUser(const QString& message);
