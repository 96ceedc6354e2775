#include "platform/framework/DisplayResources.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include "platform/runtime/RootsDisplay.h"

// The X library's names (None, Bool, Status ...) after Qt's.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

void keepAnotherUsersResourcesOut() {
    if (!rootsDisplayIsAnotherUsers()) return;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return;
    XrmInitialize();
    // Set once, before the first look-up would build the database from the
    // display's resources; the X library keeps it for the connection.
    XrmSetDatabase(display, XrmGetStringDatabase(""));
}
