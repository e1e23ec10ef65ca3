#include "platform/windowmessage.h"

#include <windows.h>

namespace platform {

// Windows delivers the message itself: SendMessageW runs the window procedure of the window's
// thread (Qt's, which hands it to the widget's nativeEvent) and waits for its answer.
void SetWindowMessageDelivery(WindowMessageDelivery) {}

long SendWindowMessage(quintptr hwnd, unsigned message, quintptr wParam, qintptr lParam)
{
    HWND window = reinterpret_cast<HWND>(hwnd);
    if (window == nullptr || !::IsWindow(window))
        return 0;
    return static_cast<long>(
        ::SendMessageW(window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
}

bool ReadWindowMessage(const QByteArray& eventType, const void* message, WindowMessage* pMessage)
{
    if (eventType != "windows_generic_MSG" || message == nullptr)
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    pMessage->hwnd = reinterpret_cast<quintptr>(msg->hwnd);
    pMessage->message = msg->message;
    pMessage->wParam = static_cast<quintptr>(msg->wParam);
    pMessage->lParam = static_cast<qintptr>(msg->lParam);
    return true;
}

} // namespace platform
