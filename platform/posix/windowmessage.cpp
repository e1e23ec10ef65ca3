/*
 * Passes window messages to one replaceable delivery function and unpacks them on the receiving
 * side. Until a function is set, sending returns 0.
 */
#include "platform/windowmessage.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<WindowMessageDelivery> g_delivery{nullptr};
} // namespace

void SetWindowMessageDelivery(WindowMessageDelivery delivery)
{
    g_delivery.store(delivery);
}

long SendWindowMessage(quintptr hwnd, unsigned message, quintptr wParam, qintptr lParam)
{
    // Loaded once, so that the null check and the call use the same function even if another
    // thread replaces it.
    const WindowMessageDelivery delivery = g_delivery.load();
    if (delivery == nullptr)
        return 0;
    return delivery(WindowMessage{hwnd, message, wParam, lParam});
}

bool ReadWindowMessage(const QByteArray& eventType, const void* message, WindowMessage* pMessage)
{
    // The event type has to match before the cast, because the pointer itself carries no type.
    if (eventType != "windows_generic_MSG" || message == nullptr)
        return false;
    *pMessage = *static_cast<const WindowMessage*>(message);
    return true;
}

} // namespace platform
