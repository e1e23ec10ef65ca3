#pragma once

#include <QString>

// The folder the install page proposes and what it refuses before anything is downloaded.
namespace installfolder {

// Characters the page adds to the chosen folder ("/Mirabo", "/Mirabo/Mirabo", ".../Mirabo999").
constexpr int kAddedByThePage = 17;

// The proposed folder when a standard user can write there (the nearest folder of it that
// exists takes a new file), else the per-user programs folder: "%LOCALAPPDATA%/Programs/Mirabo"
// on Windows, "~/.local/share/Programs/Mirabo" here.
QString Proposed(const QString& defaultFolder);

// True when a whole run works in a folder this long once the page has added its part.
bool IsShortEnough(const QString& chosenFolder);

} // namespace installfolder
