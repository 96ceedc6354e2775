// The contrast of text on the pictures windows and printers make.
#pragma once

#include <QImage>
#include <QMap>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zrxtest {

// Relative luminance, as the accessibility guidelines define it.
inline double relativeLuminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

inline double contrastRatio(QRgb a, QRgb b) {
    const double x = relativeLuminance(a), y = relativeLuminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The region's most frequent colour, taken for its background.
inline QRgb dominantColor(const QImage& image, const QRect& region) {
    QMap<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    return background;
}

// The region's colour farthest from its background, taken for its text.
inline QRgb farthestColor(const QImage& image, const QRect& region, QRgb background) {
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    QRgb text = background;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (const QRgb c = image.pixel(x, y) & 0xFFFFFF; distance(c, background) > distance(text, background))
                text = c;
    return text;
}

// The contrast of the text in a region against its background (1 when the
// region holds one colour only).
inline double textContrast(const QImage& image, const QRect& region) {
    const QRgb background = dominantColor(image, region);
    return contrastRatio(background, farthestColor(image, region, background));
}

// The contrast of the region's ink against its background: the ink is the
// most frequent colour apart from the background, the faint edge shades next
// to it and the straight lines of rules and borders (runs of 20 pixels or
// more), so that pale text between dark rules still reads as pale.
inline double inkContrast(const QImage& image, const QRect& region) {
    const QRgb background = dominantColor(image, region);
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    const QRect r = region.intersected(image.rect());
    auto marked = [&](int x, int y) { return distance(image.pixel(x, y) & 0xFFFFFF, background) > 24; };
    constexpr int kLine = 20;
    auto onLine = [&](int x, int y) {
        int across = 1, down = 1;
        for (int i = x - 1; i >= r.left() && marked(i, y) && across < kLine; --i) ++across;
        for (int i = x + 1; i <= r.right() && marked(i, y) && across < kLine; ++i) ++across;
        for (int j = y - 1; j >= r.top() && marked(x, j) && down < kLine; --j) ++down;
        for (int j = y + 1; j <= r.bottom() && marked(x, j) && down < kLine; ++j) ++down;
        return across >= kLine || down >= kLine;
    };
    QMap<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (marked(x, y) && !onLine(x, y)) ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb ink = background;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) most = it.value(), ink = it.key();
    return contrastRatio(background, ink);
}

}  // namespace zrxtest
