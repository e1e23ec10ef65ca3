#pragma once

#include <QByteArray>

// Opening a program the way the desktop shell does.
namespace platform {

// Starts file in folder dir and returns at once. Above 32 when it started; 32 or less when it
// did not, with LastErrorCode() telling why.
int ShellOpen(const QByteArray& file, const QByteArray& dir);

} // namespace platform
