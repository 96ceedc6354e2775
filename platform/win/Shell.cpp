/*
 * Opens a target with the desktop's default handler, through an opener installed with
 * setShellOpener when one is set, otherwise by running xdg-open detached.
 */
#include "platform/win/Shell.h"

#include <cerrno>
#include <mutex>

#include "platform/win/Process.h"

namespace {
std::mutex g_lock;
TShellOpener g_opener;

int xdgOpen(const char* target) {
    // A null or empty target gives EINVAL and starts no process.
    if (!target || !*target) return EINVAL;
    // The target is one argument, never a shell command line.
    return startDetachedCommand("xdg-open", {"xdg-open", target});
}
}  // namespace

TShellOpener setShellOpener(TShellOpener opener) {
    std::lock_guard<std::mutex> hold(g_lock);
    TShellOpener previous = std::move(g_opener);
    g_opener = std::move(opener);
    return previous;
}

int shellOpen(const char* target) {
    TShellOpener opener;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // The opener is copied under the lock and called after it is released, so an opener that
        // calls setShellOpener does not deadlock.
        opener = g_opener;
    }
    return opener ? opener(target) : xdgOpen(target);
}
