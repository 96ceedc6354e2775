// Started by the test of a root run's windows on another user's display, as
// root: first what the program does first of all, then the windowing
// library as the framework starts it, and a window that takes every cursor
// shape in turn (one no installed theme draws makes the windowing library
// try the theme the display's settings name).
#include <QWidget>

#include "platform/framework/Forms.h"
#include "platform/runtime/RootsFolders.h"

int main(int, char**) {
    keepToRootsOwnFolders();
    EnsureApplication();
    QWidget window;
    window.show();
    for (int shape = 0; shape <= Qt::LastCursor; ++shape) window.setCursor(static_cast<Qt::CursorShape>(shape));
    return 0;
}
