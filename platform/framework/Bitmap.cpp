// TBitmap: pixels over QImage in the framework's pixel formats.
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "platform/framework/DeviceContext.h"
#include "platform/framework/Graphics.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtDeviceContext.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"

namespace {

// pf1bit, pf8bit and pf24bit keep their own layouts; every other format, pfDevice and pf32bit
// included, is stored as premultiplied ARGB32.
QImage::Format storageFormat(TPixelFormat f) {
    switch (f) {
    case pf1bit: return QImage::Format_Mono;
    case pf8bit: return QImage::Format_Indexed8;
    case pf24bit: return QImage::Format_BGR888;
    default: return QImage::Format_ARGB32_Premultiplied;
    }
}

// Both mono bit orders map to pf1bit and both 24-bit orders to pf24bit; any 32-bit image reads
// back as pfDevice, never pf32bit.
TPixelFormat formatOf(const QImage& img) {
    switch (img.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return pf1bit;
    case QImage::Format_Indexed8: return pf8bit;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return pf24bit;
    default: return pfDevice;
    }
}

// Red sits in the low byte of ColorToRGB's value: for example 0x00336699 gives red 0x99, green
// 0x66, blue 0x33.
QList<QRgb> colorTable(const std::vector<TColor>& pal) {
    QList<QRgb> t;
    for (TColor c : pal) {
        const int32_t v = ColorToRGB(c);
        t.push_back(qRgb(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF));
    }
    return t;
}

// 0 black, 1 white, as the framework's monochrome bitmaps have it.
const QList<QRgb> kMonoTable{qRgb(0, 0, 0), qRgb(255, 255, 255)};

// The 6×6×6 colour cube plus greys: a palette for 8-bit bitmaps without one.
std::vector<TColor> defaultPalette() {
    // 216 cube entries in steps of 51 (0 to 255), with red varying fastest.
    std::vector<TColor> p;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r) p.push_back(RGB(r * 51, g * 51, b * 51));
    // 40 greys from 0 to 255 (i = 39 gives 255), bringing the palette to 256 entries.
    for (int i = 0; i < 40; ++i) p.push_back(RGB(i * 255 / 39, i * 255 / 39, i * 255 / 39));
    return p;
}

QImage convertTo(const QImage& src, TPixelFormat f, const std::vector<TColor>& pal) {
    // A null image passes through unchanged.
    if (src.isNull()) return src;
    switch (f) {
    case pf1bit: {
        QImage m = src.convertToFormat(QImage::Format_Mono, kMonoTable, Qt::ThresholdDither);
        return m;
    }
    case pf8bit:
        // An 8-bit target with no palette falls back to the default cube.
        return src.convertToFormat(QImage::Format_Indexed8, colorTable(pal.empty() ? defaultPalette() : pal),
                                   Qt::ThresholdDither);
    default: return src.convertToFormat(storageFormat(f));
    }
}

// snprintf cuts the message to 255 characters before it is thrown.
[[noreturn]] void refuseSize(int w, int h) {
    const TCString format = zrnTranslateString("Bitmap of %d x %d pixels is too large");
    char text[256];
    snprintf(text, sizeof text, format.c_str(), w, h);
    throw EInvalidGraphicOperation(text);
}

// The product is taken in 64 bits: 50000 × 50000 would overflow int.
void checkSize(int w, int h) {
    if (w > TBitmap::MaxSide || h > TBitmap::MaxSide || int64_t(w) * h > TBitmap::MaxPixels) refuseSize(w, h);
}

}  // namespace

IMPLEMENT_CLASS(TGraphic, TPersistent) {}
IMPLEMENT_CLASS(TBitmap, TGraphic) {}

TBitmap::TBitmap() : FImage(new QImage) {}
TBitmap::TBitmap(int w, int h) : FImage(new QImage) { SetSize(w, h); }
// The painter is ended and the canvas deleted before the image, since both refer to it.
TBitmap::~TBitmap() {
    EndPainter();
    delete FCanvas;  // its device refers to this bitmap
    delete FImage;
}
int TBitmap::Width() const { return FImage->width(); }
int TBitmap::Height() const { return FImage->height(); }
bool TBitmap::Empty() const { return FImage->isNull() || FImage->width() == 0 || FImage->height() == 0; }
// True when another QImage shares this one's pixel data.
bool TBitmap::Shared() const { return !FImage->isNull() && !FImage->isDetached(); }

void TBitmap::SetSize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Checked before anything changes, so a refused size leaves the bitmap as it was.
    checkSize(w, h);
    EndPainter();
    // An unchanged size fires no OnChange.
    if (w == Width() && h == Height()) return;
    // A zero side turns the image null; the device context is still told and OnChange fires.
    if (w == 0 || h == 0) {
        *FImage = QImage();
        if (FDC) FDC->SurfaceChanged();
        fire(OnChange, this);
        return;
    }
    // A new white surface is made in its own format straight away: no
    // 32-bit copy of a large bitmap on the way.
    if (FImage->isNull() && (FFormat == pf24bit || FFormat == pf1bit)) {
        // This shortcut applies only when there are no pixels yet to keep.
        QImage img(w, h, storageFormat(FFormat));
        if (img.isNull()) refuseSize(w, h);
        if (FFormat == pf1bit) {
            img.setColorTable(kMonoTable);
            // Index 1 is white in kMonoTable.
            img.fill(1);
        } else {
            img.fill(Qt::white);
        }
        *FImage = img;
        if (FDC) FDC->SurfaceChanged();
        fire(OnChange, this);
        return;
    }
    // Old pixels are copied to the top-left corner; a larger size is padded with white, a smaller
    // one is cropped.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) refuseSize(w, h);  // the allocation failed
    img.fill(Qt::white);
    if (!FImage->isNull()) {
        QPainter p(&img);
        // Source mode copies alpha as it is instead of blending it onto the white.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, *FImage);
    }
    *FImage = FFormat == pfDevice || FFormat == pf32bit ? img : convertTo(img, FFormat, FPalette);
    if (FDC) FDC->SurfaceChanged();
    fire(OnChange, this);
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
    if (f == FFormat) return;
    EndPainter();
    // An 8-bit conversion needs colours, so the cube is set once if none are stored.
    if (f == pf8bit && FPalette.empty()) FPalette = defaultPalette();
    FFormat = f;
    *FImage = convertTo(*FImage, f, FPalette);
    if (FDC) FDC->SurfaceChanged();
    fire(OnChange, this);
}

// For a non-null 8-bit image the colours come from its own table, which SetPalette may have
// padded; otherwise from the stored list.
std::vector<TColor> TBitmap::Palette() const {
    if (FFormat == pf8bit && !FImage->isNull()) {
        std::vector<TColor> out;
        for (QRgb c : FImage->colorTable()) out.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
        return out;
    }
    return FPalette;
}

void TBitmap::SetPalette(const std::vector<TColor>& colors) {
    EndPainter();
    // At most 256 colours are kept.
    FPalette.assign(colors.begin(), colors.begin() + std::min<size_t>(colors.size(), 256));
    if (FFormat == pf8bit && !FImage->isNull()) {
        // The indexes stay; they now name the new colours.
        QList<QRgb> t = colorTable(FPalette);
        while (t.size() < FImage->colorCount()) t.push_back(qRgb(0, 0, 0));
        // Padding with black gives every index the image may hold a colour, even when the new
        // palette is shorter.
        FImage->setColorTable(t);
    }
    // The surface object is unchanged, so the device context is not told.
    fire(OnChange, this);
}

// Ending the painter first puts the pixels back in the stored format; the bytes per pixel follow
// that format. Null outside the rows.
uint8_t* TBitmap::ScanLine(int y) {
    EndPainter();
    if (y < 0 || y >= Height()) return nullptr;
    return FImage->scanLine(y);
}
const uint8_t* TBitmap::ScanLine(int y) const {
    const QImage& img = Image();
    if (y < 0 || y >= img.height()) return nullptr;
    return img.constScanLine(y);
}
int TBitmap::BytesPerLine() const { return int(Image().bytesPerLine()); }

// Outside tmFixed the colour of the bottom-left pixel is used; an empty bitmap gives clNone.
TColor TBitmap::TransparentColor() const {
    if (TransparentMode == tmFixed) return FTransparentColor;
    if (Empty()) return clNone;
    return fromQColor(Image().pixelColor(0, Height() - 1));
}

// The caller owns the returned bitmap; an empty source gives an empty one.
TBitmap* TBitmap::CreateMask(TColor c) const {
    auto* m = new TBitmap;
    if (Empty()) return m;
    const QImage& image = Image();
    const int32_t key = ColorToRGB(c);
    // Built with the same byte order as colorTable and cut to RGB, so alpha never affects a match.
    const QRgb k = qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF) & 0xFFFFFF;
    QImage mask(image.width(), image.height(), QImage::Format_Mono);
    mask.setColorTable(kMonoTable);
    // A band of rows at a time in 32 bits: no second copy of a large picture.
    constexpr int kBand = 64;
    // For example, 150 rows are handled in bands of 64, 64 and 22.
    for (int top = 0; top < image.height(); top += kBand) {
        const int rows = std::min(kBand, image.height() - top);
        const QImage src = image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            uchar* bits = mask.scanLine(top + y);
            // Clears the row's bytes: a width of 10 needs 2.
            std::fill(bits, bits + (image.width() + 7) / 8, uchar(0));
            // A match sets bit 1 (white), with the most significant bit first: x = 9 sets 0x40 of
            // byte 1.
            for (int x = 0; x < image.width(); ++x)
                if ((line[x] & 0xFFFFFF) == k) bits[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    // SetImage makes the mask pf1bit and fires its OnChange.
    m->SetImage(mask);
    return m;
}

// Files are read and written by the runtime's file services, as every file.
bool TBitmap::LoadFromFile(const String& path) {
    // A read failure or undecodable data returns false and leaves the bitmap untouched.
    std::string bytes;
    QImage img;
    if (readBuff(path.c_str(), bytes) != 0 ||
        !img.loadFromData(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()))))
        return false;
    SetImage(img);
    return true;
}
// The encoder follows the upper-cased suffix, BMP without one; bytes are written only after
// encoding succeeds.
bool TBitmap::SaveToFile(const String& path) const {
    QByteArray bytes;
    QBuffer out(&bytes);
    const QString suffix = QFileInfo(toQ(path)).suffix();
    return out.open(QIODevice::WriteOnly) &&
           Image().save(&out, suffix.isEmpty() ? "BMP" : suffix.toUpper().toLatin1().constData()) &&
           writeWholeFile(path.c_str(), bytes.constData(), size_t(bytes.size())) == 0;
}

void TBitmap::Assign(TPersistent* Source) {
    if (Source == this) return;
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        // SetImage replaces this palette with the image's table when the source is 8-bit.
        FPalette = b->FPalette;
        SetImage(b->Image());
        Transparent = b->Transparent;
        TransparentMode = b->TransparentMode;
        FTransparentColor = b->FTransparentColor;
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        // A picture is copied through its graphic; one without a graphic empties this bitmap.
        if (p->Graphic()) Assign(p->Graphic());
        else SetImage(QImage());
        return;
    }
    TGraphic::Assign(Source);
}

// Made on first use; the canvas owns the device context, and FDC is the pointer that surface
// changes notify.
TCanvas* TBitmap::Canvas() {
    if (!FCanvas) {
        FCanvas = new TCanvas;
        FCanvas->FOwnedDevice = NewBitmapDeviceContext(this);
        FDC = FCanvas->FOwnedDevice.get();
        FCanvas->SetDevice(FDC);
    }
    return FCanvas;
}

void TBitmap::ReleaseCanvas() { EndPainter(); }

// Returns the open painter if there is one; null for an empty bitmap.
QPainter* TBitmap::BeginPainter() {
    if (FPainter) return FPainter;
    if (Empty()) return nullptr;
    // Painting needs true colour; bitmaps of fewer bits go back on release.
    if (FImage->format() != QImage::Format_ARGB32_Premultiplied && FImage->format() != QImage::Format_RGB32)
        *FImage = FImage->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Stays open until EndPainter, which Image(), ScanLine, SetSize and the other changers call
    // first.
    FPainter = new QPainter(FImage);
    return FPainter;
}

void TBitmap::EndPainter() {
    if (!FPainter) return;
    FPainter->end();
    delete FPainter;
    FPainter = nullptr;
    // Puts narrower formats back; painting reports OnChange only here.
    if (FFormat != pfDevice && FFormat != pf32bit) *FImage = convertTo(*FImage, FFormat, FPalette);
    fire(OnChange, this);
}

// A const reader still ends a pending painter, so it sees finished pixels and the stored format.
const QImage& TBitmap::Image() const {
    const_cast<TBitmap*>(this)->EndPainter();
    return *FImage;
}

void TBitmap::SetImage(const QImage& img) {
    EndPainter();
    checkSize(img.width(), img.height());
    // The format follows the image, so a 32-bit image makes the bitmap pfDevice.
    FFormat = formatOf(img);
    if (FFormat == pf8bit) {
        FPalette.clear();
        for (QRgb c : img.colorTable()) FPalette.push_back(RGB(qRed(c), qGreen(c), qBlue(c)));
    }
    *FImage = img.isNull() ? img : convertTo(img, FFormat, FPalette);
    if (FDC) FDC->SurfaceChanged();
    fire(OnChange, this);
}
