// How well colours read on one another, as the accessibility guidelines
// reckon it, and text colours chosen to read on a background.
#pragma once

#include "platform/framework/Graphics.h"

// The contrast asked of text, and of the frames and marks of controls.
constexpr double kTextContrast = 4.5;
constexpr double kControlContrast = 3.0;

// The contrast of two colours (system colours as the style has them), from
// 1 (equal) to 21 (black and white).
double ColorContrast(TColor a, TColor b);
// The text colour itself when it reaches the ratio on the background;
// otherwise the same hue moved towards black (on a light background) or
// white (on a dark one) just far enough.
TColor ReadableTextColor(TColor text, TColor background, double ratio = kTextContrast);
// The colour itself when it reaches the ratio on the background, else the
// other one (a colour of the style, which reads on the style's backgrounds);
// on a background of someone else's choosing where the other one does not
// read either, it is moved as ReadableTextColor moves it.
TColor ReadableOr(TColor color, TColor background, TColor other, double ratio = kTextContrast);
