#pragma once
// Text colours that stay readable on the backgrounds they are drawn on,
// whichever style supplies the system colours.
#include "platform/framework/Graphics.h"

// The contrast of two colours (system colours as the style has them), from
// 1 (equal) to 21 (black and white), as the accessibility guidelines reckon it.
double colorContrast(TColor a, TColor b);
// The text colour itself when it reaches the ratio on the background;
// otherwise the same hue moved towards black (on a light background) or
// white (on a dark one) just far enough.
TColor readableTextColor(TColor text, TColor background, double ratio = 4.5);

// The fixed light row backgrounds of the program's lists (a selection that
// stays put without focus, key-agreement items), whatever the style, and
// the dark text that goes on them: a style's own text colour is light in a
// dark style, like these backgrounds.
constexpr TColor kFixedSelectionBackground = 0xE8DACC;
constexpr TColor kKeyAgreementBackground = 0xF8EADC;
constexpr TColor kTextOnFixedBackground = 0x000000;
