#pragma once

#include <QString>

// The user's shell links (shortcuts). A link is a file of its own: it is there, and can be
// replaced, whether or not what it points to still exists.
namespace platform {

// A link or a plain file is at linkPath (a folder is not).
bool ShellLinkExists(const QString& linkPath);

// Removes the link itself, never what it points to.
bool RemoveShellLink(const QString& linkPath);

// Creates a link at linkPath pointing to target; fails when something is already there.
bool CreateShellLink(const QString& target, const QString& linkPath);

// What the link at linkPath points to; empty when there is no link there.
QString ShellLinkTarget(const QString& linkPath);

// The user's desktop folder and the programs folder of the user's start menu.
QString DesktopFolder();
QString StartMenuProgramsFolder();

} // namespace platform
