/*
 * Measures the contrast between colours using the guidelines' relative luminance, and moves a text
 * colour towards black or white until it reaches a required ratio.
 */
#include "platform/framework/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {
double channelLight(int v) {
    const double s = v / 255.0;
    // Turns an sRGB channel into linear light: a straight line below the knee and a power curve
    // above it.
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(int32_t rgb) {
    // Red is the low byte of the RGB value.
    return 0.2126 * channelLight(rgb & 0xFF) + 0.7152 * channelLight((rgb >> 8) & 0xFF) +
           0.0722 * channelLight((rgb >> 16) & 0xFF);
}

// Example: white (1) on black (0) gives 1.05 / 0.05 = 21, and equal colours give 1.
double contrastOf(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

int32_t mixed(int32_t from, int32_t to, double part) {
    int32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        // Example: a channel of 200 mixed a quarter of the way towards 0 gives 150.
        out |= int32_t(std::lround(a + (b - a) * part)) << shift;
    }
    return out;
}
}  // namespace

double ColorContrast(TColor a, TColor b) { return contrastOf(luminance(ColorToRGB(a)), luminance(ColorToRGB(b))); }

TColor ReadableTextColor(TColor text, TColor background, double ratio) {
    const int32_t rgb = ColorToRGB(text);
    const double back = luminance(ColorToRGB(background));
    if (contrastOf(luminance(rgb), back) >= ratio) return text;
    // Towards the end that stands farther from the background.
    const int32_t end = contrastOf(0, back) >= contrastOf(1, back) ? 0x000000 : 0xFFFFFF;
    // Tries 5%, 10% and so on up to 95% of the way to the end colour, and falls back to the end
    // colour itself.
    for (int step = 1; step < 20; ++step) {
        const int32_t candidate = mixed(rgb, end, step / 20.0);
        if (contrastOf(luminance(candidate), back) >= ratio) return TColor(candidate);
    }
    return TColor(end);
}

TColor ReadableOr(TColor color, TColor background, TColor other, double ratio) {
    if (ColorContrast(color, background) >= ratio) return color;
    return ReadableTextColor(other, background, ratio);
}
