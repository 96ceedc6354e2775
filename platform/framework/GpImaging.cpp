#include "platform/framework/GpImaging.h"

#include <cerrno>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/framework/DeviceContext.h"
#include "platform/framework/Graphics.h"
#include "platform/runtime/FileUtils.h"

struct TGpImage {
    QImage image;
    // Every pixel fully opaque (the decoded picture has no alpha at all).
    bool opaque = false;
};

struct TGpGraphics {
    QImage* target = nullptr;
    std::unique_ptr<QPainter> painter;
    TDeviceContext* dc = nullptr;
    double scaleX = 1, scaleY = 1;
};

namespace {

uint32_t le32(const QByteArray& d, qsizetype at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(d[at + i]);
    return v;
}
uint32_t le16(const QByteArray& d, qsizetype at) { return uint8_t(d[at]) | (uint32_t(uint8_t(d[at + 1])) << 8); }
uint32_t be32(const QByteArray& d, qsizetype at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | uint8_t(d[at + i]);
    return v;
}

uint32_t be16(const QByteArray& d, qsizetype at) { return (uint32_t(uint8_t(d[at])) << 8) | uint8_t(d[at + 1]); }

// Whether W x H pixels (each up to 2^32) are more than Cap, without overflow.
bool moreThan(int64_t W, int64_t H, int64_t Cap) { return W > 0 && H > Cap / W; }

// A JPEG's frame: its size, and what its data must hold at least. Every
// block of 8 x 8 samples of every component is coded, its DC value at the
// least: with Huffman codes that takes a bit or more a block (codes are never
// shorter); arithmetic coding, adaptive, can take far less, and is held to
// expanding at most as deflated data do (1032 samples a byte). The data
// counted are the file's bytes after the frame's header. None of this
// applies before a frame: the reader judges such a file.
TGpStatus jpegFits(const QByteArray& d, int64_t Cap) {
    const qsizetype size = d.size();
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (uint8_t(d[at]) != 0xFF) return gpOk;
        const uint8_t marker = uint8_t(d[at + 1]);
        if (marker == 0xFF) {  // a fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return gpOk;                   // no frame before the scans
        const qsizetype length = be16(d, at);
        if (length < 2 || at + length > size) return gpOk;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) {
            at += length;
            continue;
        }
        const int components = length >= 8 ? uint8_t(d[at + 7]) : 0;
        if (components == 0 || length < 8 + 3 * components) return gpOk;
        const int64_t height = be16(d, at + 3), width = be16(d, at + 5);
        if (moreThan(width, height, Cap)) return gpImageTooLarge;
        int hMax = 1, vMax = 1;
        for (int i = 0; i < components; ++i) {
            const uint8_t factors = uint8_t(d[at + 8 + 3 * i + 1]);
            hMax = std::max(hMax, factors >> 4);
            vMax = std::max(vMax, factors & 15);
        }
        // The blocks of the component that has most: a lower bound of all coded.
        int64_t blocks = 0;
        for (int i = 0; i < components; ++i) {
            const uint8_t factors = uint8_t(d[at + 8 + 3 * i + 1]);
            const int64_t w = (width * (factors >> 4) + hMax - 1) / hMax,
                          h = (height * (factors & 15) + vMax - 1) / vMax;
            blocks = std::max(blocks, ((w + 7) / 8) * ((h + 7) / 8));
        }
        const int64_t data = int64_t(size - (at + length));
        const bool arithmetic = marker >= 0xC9;
        const bool fills = arithmetic ? data * 1032 >= blocks * 64 : data * 8 >= blocks;
        return fills ? gpOk : gpUnknownImageFormat;
    }
    return gpOk;
}

// Whether the pixel data of a file can fill the picture its header
// declares (gpOk when the header is not one this knows: the reader judges
// it), and whether the header declares more pixels than Cap
// (gpImageTooLarge), whatever the reader makes of it. A BMP stores its rows
// as they are, so its data must hold all of them but the last, which may
// come short; compressed in runs it fills at most 2048 pixels a byte (a run
// of 255, a line's end for a row of 4096). A PNG's deflated data expand at
// most 1032 times. A JPEG's, see jpegFits.
TGpStatus dataFillsPicture(const QByteArray& d, int64_t Cap) {
    const qsizetype size = d.size();
    if (size >= 30 && d.startsWith("BM")) {
        const uint32_t offset = le32(d, 10), header = le32(d, 14);
        int64_t width = 0, height = 0;
        uint32_t bits = 0, compression = 0;
        if (header == 12) {
            width = le16(d, 18);
            height = le16(d, 20);
            bits = le16(d, 24);
        } else if (header >= 40 && size >= 34) {
            width = int32_t(le32(d, 18));
            height = int32_t(le32(d, 22));
            bits = le16(d, 28);
            compression = le32(d, 30);
        } else {
            return gpOk;
        }
        width = std::abs(width);
        height = std::abs(height);
        // From here on every product stays far within range.
        if (moreThan(width, height, Cap)) return gpImageTooLarge;
        const int64_t data = offset < uint64_t(size) ? int64_t(size) - offset : 0;
        auto fits = [](bool Fills) { return Fills ? gpOk : gpUnknownImageFormat; };
        if (compression == 1 || compression == 2) return fits(width * height <= data * 2048);
        if (compression != 0 && compression != 3 && compression != 6) return gpOk;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return gpOk;
        const int64_t stride = (width * bits + 31) / 32 * 4;
        return fits(data >= stride * std::max<int64_t>(0, height - 1));
    }
    if (size >= 33 && d.startsWith("\x89PNG\r\n\x1a\n") && d.mid(12, 4) == "IHDR") {
        const int64_t width = be32(d, 16), height = be32(d, 20);
        if (moreThan(width, height, Cap)) return gpImageTooLarge;
        const int depth = uint8_t(d[24]), type = uint8_t(d[25]);
        const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
        // Each row: a filter byte and its samples (an interlaced picture's
        // passes take a few bytes more, within the slack).
        const int64_t raw = height * (1 + (width * channels * std::max(depth, 1) + 7) / 8);
        return raw <= int64_t(size) * 1032 + 65536 ? gpOk : gpUnknownImageFormat;
    }
    if (size >= 4 && uint8_t(d[0]) == 0xFF && uint8_t(d[1]) == 0xD8) return jpegFits(d, Cap);
    return gpOk;
}

TGpStatus readQImage(QIODevice& dev, const char* format, QImage& img, int64_t maxPixels) {
    const int64_t cap = std::clamp<int64_t>(maxPixels, 0, GpMaxPicturePixels);
    // Judged on the file's own bytes before the reader even reads its
    // header (a reader may find fault with a huge size aloud), also where
    // the reader would know no size.
    if (auto* buffer = qobject_cast<QBuffer*>(&dev))
        if (const TGpStatus fits = dataFillsPicture(buffer->data(), cap); fits != gpOk) return fits;
    QImageReader reader(&dev, format ? QByteArray(format) : QByteArray());
    reader.setDecideFormatFromContent(format == nullptr);
    // The allocation limit (megabytes, at least one: 0 would mean none)
    // backs the size check for readers that only learn the size while decoding.
    reader.setAllocationLimit(int(std::max<int64_t>(1, cap * 4 / (1024 * 1024))));
    if (!reader.canRead()) return gpUnknownImageFormat;
    const QSize size = reader.size();
    if (size.isValid() && int64_t(size.width()) * size.height() > cap) return gpImageTooLarge;
    if (!reader.read(&img) || img.isNull())
        return reader.error() == QImageReader::UnknownError ? gpImageTooLarge : gpUnknownImageFormat;
    if (int64_t(img.width()) * img.height() > cap) return gpImageTooLarge;
    return gpOk;
}

// Parts up to a screenful are copied into buffers kept for the last few
// sizes: a scroll step draws parts of the same size again and again, and a
// fresh buffer each time costs more in page faults than the copy itself. A
// buffer that something still holds (a recorded page) is copied on the next
// write, never changed under it.
constexpr int64_t kKeptPartPixels = int64_t(1) << 22;

QImage& keptBuffer(QSize size) {
    static std::array<QImage, 4> kept;
    static size_t next = 0;
    for (QImage& k : kept)
        if (k.size() == size) return k;
    QImage& k = kept[next];
    next = (next + 1) % kept.size();
    k = QImage(size, QImage::Format_BGR888);
    return k;
}

// The pixels of an opaque picture within it, without alpha: the device
// copies them as they are instead of blending them.
QImage opaquePart(const QImage& src, const QRect& from) {
    if (int64_t(from.width()) * from.height() > kKeptPartPixels)
        return src.copy(from).convertToFormat(QImage::Format_BGR888);
    QImage& part = keptBuffer(from.size());
    for (int y = 0; y < from.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(from.top() + y)) + from.left();
        uchar* out = part.scanLine(y);
        for (int x = 0; x < from.width(); ++x, out += 3) {
            out[0] = uchar(qBlue(in[x]));
            out[1] = uchar(qGreen(in[x]));
            out[2] = uchar(qRed(in[x]));
        }
    }
    return part;
}

// The part of the destination at Out, rendered from srcRect of src. Drawn
// at its own size from whole pixels the part is a plain copy of the
// picture's pixels (what a scroll step over a large picture costs), without
// alpha when the picture has none; otherwise the picture is scaled smoothly
// into it.
QImage renderPart(const QImage& src, bool opaque, const QRectF& srcRect, const QRectF& target, QSize size) {
    const QRect whole = srcRect.toRect();
    if (QRectF(whole) == srcRect && target.size() == QSizeF(whole.size()) &&
        target.topLeft().toPoint() == target.topLeft()) {
        const QRect from(whole.topLeft() - target.topLeft().toPoint(), size);
        // Beyond the picture the part stays transparent.
        if (opaque && src.format() == QImage::Format_ARGB32_Premultiplied && src.rect().contains(from))
            return opaquePart(src, from);
        return src.copy(from).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    if (part.isNull()) return part;
    part.fill(Qt::transparent);
    QPainter p(&part);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, src, srcRect);
    return part;
}

// Renders part of a picture at the destination size and draws it through
// the device's masked draw, its alpha kept: pixels with no alpha at all stay
// out (they are zero in every form, so no mask is needed for them). Only
// the part of the destination the device can paint (its clip box) is
// rendered, so that a picture stretched far beyond the paint rectangle
// costs what its visible part costs.
void drawOnDC(TGpGraphics* g, const TGpImage& image, const QRectF& srcRect, const QRectF& destRect) {
    const QImage& src = image.image;
    const QRectF d(destRect.x() * g->scaleX, destRect.y() * g->scaleY, destRect.width() * g->scaleX,
                   destRect.height() * g->scaleY);
    const QRect dest = d.toAlignedRect();
    if (dest.isEmpty() || srcRect.isEmpty()) return;
    const TRect box = g->dc->GetClipBox();
    QRect out = dest.intersected(QRect(QPoint(box.Left, box.Top), QPoint(box.Right - 1, box.Bottom - 1)));
    if (out.isEmpty()) return;
    // The whole destination, placed relative to the part rendered.
    QRectF target(QPointF(dest.topLeft() - out.topLeft()), QSizeF(dest.size()));
    QSize size = out.size();
    if (int64_t(size.width()) * size.height() > GpMaxPicturePixels) {
        // Still too large (a huge surface): rendered at the source size and
        // stretched over the whole destination by the device.
        size = srcRect.toAlignedRect().size().boundedTo(QSize(8192, 8192));
        target = QRectF(0, 0, size.width(), size.height());
        out = dest;
    }
    const QImage part = renderPart(src, image.opaque, srcRect, target, size);
    if (part.isNull()) return;
    TBitmap bmp;
    bmp.SetImage(part);
    g->dc->StretchDrawMasked(TRect{out.left(), out.top(), out.right() + 1, out.bottom() + 1}, &bmp, nullptr);
}

TGpStatus readImage(QIODevice& dev, TGpImage** image, int64_t maxPixels) {
    if (!image) return gpInvalidParameter;
    *image = nullptr;
    QImage img;
    const TGpStatus s = readQImage(dev, nullptr, img, maxPixels);
    if (s != gpOk) return s;
    auto out = std::make_unique<TGpImage>();
    out->opaque = !img.hasAlphaChannel();
    out->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    img = QImage();
    if (out->image.isNull()) return gpOutOfMemory;
    *image = out.release();
    return gpOk;
}

QPainter* painterOf(TGpGraphics* g) { return g ? g->painter.get() : nullptr; }

// A picture file bigger than this is no picture the program shows.
constexpr size_t kMaxPictureFile = 256u << 20;

}  // namespace

const char* GpStatusName(int status) {
    static const char* const names[] = {"Ok",           "GenericError",       "InvalidParameter", "OutOfMemory",
                                        "FileNotFound", "UnknownImageFormat", "ImageTooLarge",    "WrongState"};
    return status >= 0 && status < int(sizeof names / sizeof names[0]) ? names[status] : "<UnKnown>";
}

TGpStatus GpLoadImageFromFile(const String& fileName, TGpImage** image, int64_t maxPixels) {
    // Read as every file is, by the runtime's file services.
    std::string bytes;
    const int rc = readBuff(fileName.c_str(), bytes, kMaxPictureFile);
    if (rc == -ENOENT || rc == -ENOTDIR) return gpFileNotFound;
    if (rc != 0) return gpGenericError;
    return GpLoadImageFromMemory(bytes.data(), bytes.size(), image, maxPixels);
}

TGpStatus GpLoadImageFromMemory(const void* data, size_t size, TGpImage** image, int64_t maxPixels) {
    if (!data && size) return gpInvalidParameter;
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    return readImage(buf, image, maxPixels);
}

TGpStatus GpCreateBitmap(int width, int height, TGpImage** image) {
    if (!image || width <= 0 || height <= 0) return gpInvalidParameter;
    if (int64_t(width) * height > GpMaxPicturePixels) return gpImageTooLarge;
    auto out = std::make_unique<TGpImage>();
    out->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (out->image.isNull()) return gpOutOfMemory;
    out->image.fill(Qt::transparent);
    *image = out.release();
    return gpOk;
}

TGpStatus GpDisposeImage(TGpImage* image) {
    if (!image) return gpInvalidParameter;
    delete image;
    return gpOk;
}

TGpStatus GpGetImageWidth(TGpImage* image, uint32_t* width) {
    if (!image || !width) return gpInvalidParameter;
    *width = uint32_t(image->image.width());
    return gpOk;
}

TGpStatus GpGetImageHeight(TGpImage* image, uint32_t* height) {
    if (!image || !height) return gpInvalidParameter;
    *height = uint32_t(image->image.height());
    return gpOk;
}

TGpStatus GpBitmapGetPixel(TGpImage* image, int x, int y, uint32_t* argb) {
    if (!image || !argb || !image->image.valid(x, y)) return gpInvalidParameter;
    *argb = image->image.pixelColor(x, y).rgba();
    return gpOk;
}

TGpStatus GpBitmapSetPixel(TGpImage* image, int x, int y, uint32_t argb) {
    if (!image || !image->image.valid(x, y)) return gpInvalidParameter;
    image->image.setPixelColor(x, y, QColor::fromRgba(argb));
    if (qAlpha(argb) != 255) image->opaque = false;
    return gpOk;
}

TGpStatus GpSharePixels(TGpImage* image, TBitmap& out) {
    if (!image) return gpInvalidParameter;
    out.SetImage(image->image);
    return gpOk;
}

int64_t GpImageBytes(TGpImage* image) { return image ? int64_t(image->image.sizeInBytes()) : 0; }

bool GpPixelsShared(TGpImage* image) { return image && !image->image.isNull() && !image->image.isDetached(); }

TGpStatus GpScaleImage(TGpImage* image, int width, int height, TGpImage** scaled) {
    if (!image || !scaled || width <= 0 || height <= 0) return gpInvalidParameter;
    *scaled = nullptr;
    if (int64_t(width) * height > GpMaxPicturePixels) return gpImageTooLarge;
    const QImage& src = image->image;
    auto out = std::make_unique<TGpImage>();
    // What a draw of the whole picture into width x height renders (at its
    // own size, the picture itself).
    if (src.size() == QSize(width, height)) out->image = src;
    else
        out->image =
            renderPart(src, image->opaque, QRectF(src.rect()), QRectF(0, 0, width, height), QSize(width, height));
    if (out->image.isNull()) return gpOutOfMemory;
    out->opaque = image->opaque;
    *scaled = out.release();
    return gpOk;
}

TGpStatus GpGetImageGraphicsContext(TGpImage* image, TGpGraphics** graphics) {
    if (!image || !graphics || image->image.isNull()) return gpInvalidParameter;
    // What is painted may bring alpha.
    image->opaque = false;
    auto g = std::make_unique<TGpGraphics>();
    g->target = &image->image;
    g->painter = std::make_unique<QPainter>(g->target);
    if (!g->painter->isActive()) return gpWrongState;
    g->painter->setRenderHint(QPainter::SmoothPixmapTransform);
    *graphics = g.release();
    return gpOk;
}

TGpStatus GpCreateFromDC(TDeviceContext* dc, TGpGraphics** graphics) {
    if (!dc || !graphics) return gpInvalidParameter;
    auto g = std::make_unique<TGpGraphics>();
    g->dc = dc;
    *graphics = g.release();
    return gpOk;
}

TGpStatus GpDeleteGraphics(TGpGraphics* graphics) {
    if (!graphics) return gpInvalidParameter;
    delete graphics;
    return gpOk;
}

TGpStatus GpDrawImageRectI(TGpGraphics* g, TGpImage* image, int x, int y, int w, int h) {
    if (g && g->dc && image) {
        drawOnDC(g, *image, QRectF(image->image.rect()), QRectF(x, y, w, h));
        return gpOk;
    }
    QPainter* p = painterOf(g);
    if (!p || !image) return gpInvalidParameter;
    p->drawImage(QRect(x, y, w, h), image->image);
    return gpOk;
}

TGpStatus GpDrawImagePointRect(TGpGraphics* g, TGpImage* image, float x, float y, float srcx, float srcy, float srcw,
                               float srch) {
    if (g && g->dc && image) {
        drawOnDC(g, *image, QRectF(srcx, srcy, srcw, srch), QRectF(x, y, srcw, srch));
        return gpOk;
    }
    QPainter* p = painterOf(g);
    if (!p || !image) return gpInvalidParameter;
    p->drawImage(QPointF(x, y), image->image, QRectF(srcx, srcy, srcw, srch));
    return gpOk;
}

TGpStatus GpDrawImageRectRectI(TGpGraphics* g, TGpImage* image, int dx, int dy, int dw, int dh, int sx, int sy, int sw,
                               int sh) {
    if (g && g->dc && image) {
        drawOnDC(g, *image, QRectF(sx, sy, sw, sh), QRectF(dx, dy, dw, dh));
        return gpOk;
    }
    QPainter* p = painterOf(g);
    if (!p || !image) return gpInvalidParameter;
    // Drawing an image onto itself needs a copy of the source part.
    if (g->target == &image->image) p->drawImage(QRect(dx, dy, dw, dh), image->image.copy(sx, sy, sw, sh));
    else p->drawImage(QRect(dx, dy, dw, dh), image->image, QRect(sx, sy, sw, sh));
    return gpOk;
}

TGpStatus GpGraphicsClear(TGpGraphics* g, uint32_t argb) {
    if (g && g->dc) {
        const TSize s = g->dc->SurfaceSize();
        const TRect all = g->dc->DPtoLP(TRect{0, 0, s.cx, s.cy});
        g->dc->FillRect(all, RGB(qRed(argb), qGreen(argb), qBlue(argb)));
        return gpOk;
    }
    QPainter* p = painterOf(g);
    if (!p) return gpInvalidParameter;
    p->save();
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->resetTransform();
    p->setClipping(false);
    p->fillRect(QRect(QPoint(0, 0),
                      p->device()->width() > 0 ? QSize(p->device()->width(), p->device()->height()) : QSize(0, 0)),
                QColor::fromRgba(argb));
    p->restore();
    return gpOk;
}

TGpStatus GpScaleWorldTransform(TGpGraphics* g, float sx, float sy) {
    if (g && g->dc) {
        g->scaleX *= sx;
        g->scaleY *= sy;
        return gpOk;
    }
    QPainter* p = painterOf(g);
    if (!p) return gpInvalidParameter;
    p->scale(sx, sy);
    return gpOk;
}

TGpStatus GpDecodeBitmap(const void* data, size_t size, const char* format, TBitmap& out, int64_t maxPixels) {
    if (!data && size) return gpInvalidParameter;
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImage img;
    const TGpStatus s = readQImage(buf, format, img, maxPixels);
    if (s != gpOk) return s;
    if (img.hasAlphaChannel()) {
        QImage flat(img.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, img);
        p.end();
        img = flat;
    }
    out.SetImage(img);
    return gpOk;
}
