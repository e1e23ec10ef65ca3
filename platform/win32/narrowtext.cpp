#include "platform/narrowtext.h"

#include <QTextCodec>

namespace platform {

// Qt's local 8-bit conversions become UTF-8; the ANSI code page stays what the system's narrow
// calls and other programs use (the profile files the launcher reads are written in it).
void UseLosslessNarrowText()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
}

} // namespace platform
