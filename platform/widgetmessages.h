#pragma once

// Delivers window messages to Qt widgets: the widget of the handle gets the message through its
// nativeEvent, as type "windows_generic_MSG", on the GUI thread; a sender on another thread
// waits until it has been handled.
namespace platform {

void InstallWidgetMessageDelivery();

} // namespace platform
