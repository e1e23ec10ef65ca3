/*
 * Delivers window messages to Qt widgets by calling their nativeEvent directly. Once
 * InstallWidgetMessageDelivery has registered DeliverToWidget, a message sent from any thread is
 * handled on the application's thread, and the sender waits for the result. Without an application
 * object or a widget of that id the result is 0.
 */
#include "platform/widgetmessages.h"

#include "platform/windowmessage.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>

namespace platform {

namespace {

// nativeEvent is protected; a member pointer taken through a derived class reaches it.
struct NativeEventAccess : QWidget
{
    static bool Call(QWidget* widget, WindowMessage* message, long* result)
    {
        // The call through the member pointer is still virtual, so the widget's own override runs.
        return (widget->*(&NativeEventAccess::nativeEvent))(QByteArrayLiteral("windows_generic_MSG"), message,
                                                           result);
    }
};

long DeliverOnGuiThread(WindowMessage message)
{
    QWidget* widget = QWidget::find(static_cast<WId>(message.hwnd));
    if (widget == nullptr)
        return 0;
    long result = 0;
    NativeEventAccess::Call(widget, &message, &result);
    return result;
}

long DeliverToWidget(const WindowMessage& message)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return 0;
    // A blocking queued call to the own thread would deadlock, so this case calls directly.
    if (QThread::currentThread() == app->thread())
        return DeliverOnGuiThread(message);
    long result = 0;
    // The sender is blocked until the lambda has run, which keeps the reference to the local
    // result valid.
    QMetaObject::invokeMethod(
        app, [&result, message] { result = DeliverOnGuiThread(message); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace

void InstallWidgetMessageDelivery()
{
    SetWindowMessageDelivery(&DeliverToWidget);
}

} // namespace platform
