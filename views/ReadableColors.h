#pragma once
// The fixed light row backgrounds of the program's lists (a selection that
// stays put without focus, key-agreement items), whatever the style, and
// the dark text that goes on them: a style's own text colour is light in a
// dark style, like these backgrounds.
#include "platform/framework/Graphics.h"

constexpr TColor kFixedSelectionBackground = 0xE8DACC;
constexpr TColor kKeyAgreementBackground = 0xF8EADC;
constexpr TColor kTextOnFixedBackground = 0x000000;
