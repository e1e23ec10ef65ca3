#include "platform/widgetmessages.h"

namespace platform {

// Nothing to install: the window system hands a sent message to the window procedure Qt gave
// the widget's window, which calls its nativeEvent with the MSG on the GUI thread.
void InstallWidgetMessageDelivery() {}

} // namespace platform
