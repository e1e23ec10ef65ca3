#pragma once

#include <QByteArray>
#include <QtGlobal>

// Window messages to the program's own windows. On Windows the window system delivers them; on
// Linux the user interface installs the delivery once at start, and without it messages go
// nowhere.
namespace platform {

struct WindowMessage
{
    quintptr hwnd = 0;
    unsigned message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

using WindowMessageDelivery = long (*)(const WindowMessage& message);

void SetWindowMessageDelivery(WindowMessageDelivery delivery);

// Hands the message to the window and returns its answer once the window's thread has handled
// it; 0 when no window of that handle exists.
long SendWindowMessage(quintptr hwnd, unsigned message, quintptr wParam, qintptr lParam);

// The message a widget's nativeEvent received, when eventType is "windows_generic_MSG"; false for
// any other event.
bool ReadWindowMessage(const QByteArray& eventType, const void* message, WindowMessage* pMessage);

} // namespace platform
