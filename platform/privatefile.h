#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Creates the file at path, which must not exist yet, with content, readable and writable by
// its owner only from the moment it exists (a secret is never in a file others can open), and
// flushes it. False, with nothing left behind, when it exists or cannot be written.
bool CreatePrivateFile(const QString& path, const QByteArray& content);

} // namespace platform
