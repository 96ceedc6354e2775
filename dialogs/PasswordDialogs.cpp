/*
 * Holds the tester-password source that the password dialogs share, and shows the current keyboard
 * layout in an indicator control. testerPasswordFor yields a password only when a source has been
 * set and Ctrl+Alt is held.
 */
#include "dialogs/PasswordDialogs.h"

#include "platform/framework/Graphics.h"
#include "platform/runtime/Passwords.h"

namespace {
TTesterPasswordSource g_testerSource = nullptr;
}

void showKeyboardLayout(TControl* indicator) {
    if (!indicator) return;
    const TCString name = getKBLayoutNameSN3();
    indicator->SetCaption(name.str());
    // Only the "eng" layout shows in the normal text colour; any other layout is marked maroon.
    indicator->Font()->SetColor(name == "eng" ? clWindowText : clMaroon);
    // Maroon does not read on a dark style's panel: the style's text colour does.
    indicator->SetFontFallbackColor(clWindowText);
}

void setTesterPasswordSource(TTesterPasswordSource source) { g_testerSource = source; }

bool testerShortcutsBuilt() { return g_testerSource != nullptr; }

const char* testerPasswordFor(TTesterDialog dialog, uint16_t key, TShiftState shift) {
    if (!g_testerSource || !CtrlAltHeld(shift)) return nullptr;
    return g_testerSource(dialog, key);
}
