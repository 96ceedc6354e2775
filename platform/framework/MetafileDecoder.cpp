// Enhanced metafiles through libemf2svg, Windows metafiles through libwmf's
// SVG device. libwmf's headers define macros of their own: they stay in this
// file.
#include "platform/framework/MetafileDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}
#include <emf2svg.h>

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int32_t sle32(const uint8_t* p) { return int32_t(le32(p)); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t sle16(const uint8_t* p) { return int16_t(le16(p)); }

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kEmrHeader = 1, kEmrEof = 14;
constexpr size_t kEmfHeaderSize = 88;
// The header's first extension ends here; a pixel format has this size.
constexpr uint32_t kEmfHeaderExt1Size = 100, kPixelFormatSize = 40;
constexpr uint32_t kEtoGlyphIndex = 0x10;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kWmfHeaderSize = 18;
// What the Windows metafile decoder may allocate, and how long it may play.
constexpr size_t kWmfMemory = size_t(64) << 20;
constexpr auto kWmfTime = std::chrono::seconds(3);

bool sizeFits(int64_t w, int64_t h, int64_t maxPixels) {
    return w > 0 && h > 0 && w <= MaxMetafileSide && h <= MaxMetafileSide && w * h <= maxPixels;
}

// Every reference in the SVG stays inside it: the decoders embed pictures
// as data, so anything else is text that escaped its element.
bool selfContained(const std::string& svg) {
    for (size_t at = svg.find("href"); at != std::string::npos; at = svg.find("href", at + 4)) {
        size_t i = at + 4;
        while (i < svg.size() && (svg[i] == ' ' || svg[i] == '\t' || svg[i] == '\n' || svg[i] == '\r')) ++i;
        if (i >= svg.size() || svg[i] != '=') continue;
        ++i;
        while (i < svg.size() && (svg[i] == ' ' || svg[i] == '\t' || svg[i] == '\n' || svg[i] == '\r')) ++i;
        if (i < svg.size() && (svg[i] == '"' || svg[i] == '\'')) ++i;
        if (svg.compare(i, 5, "data:") != 0) return false;
    }
    return true;
}

// ---- enhanced metafiles

// The most pixels a bitmap inside a metafile may declare: the decoder
// expands compressed bitmaps in full.
constexpr int64_t kMaxEmbeddedPixels = int64_t(1) << 24;

// Where the records that carry bitmaps keep the offsets of their bitmap
// headers (from the record's start).
std::vector<uint32_t> bitmapHeaderOffsets(uint32_t type) {
    switch (type) {
    case 76:   // BITBLT
    case 77:   // STRETCHBLT
    case 114:  // ALPHABLEND
    case 116:  // TRANSPARENTBLT
        return {84};
    case 78: return {84, 112};  // MASKBLT: source and mask
    case 79: return {96, 124};  // PLGBLT: source and mask
    case 80:                    // SETDIBITSTODEVICE
    case 81: return {48};       // STRETCHDIBITS
    case 93:                    // CREATEMONOBRUSH
    case 94: return {16};       // CREATEDIBPATTERNBRUSHPT
    default: return {};
    }
}

// Every bitmap header a record points at declares a bounded picture.
bool emfBitmapsBounded(const uint8_t* rec, uint32_t type, uint32_t size) {
    for (uint32_t field : bitmapHeaderOffsets(type)) {
        if (size_t(field) + 4 > size) continue;
        const uint32_t off = le32(rec + field);
        if (off == 0) continue;
        if (off > size || size - off < 12) return false;
        int64_t w, h;
        if (le32(rec + off) == 12) {  // the old core header: 16-bit sides
            w = le16(rec + off + 4);
            h = le16(rec + off + 6);
        } else {
            if (size - off < 16) return false;
            w = std::llabs(int64_t(sle32(rec + off + 4)));
            h = std::llabs(int64_t(sle32(rec + off + 8)));
        }
        if (w * h > kMaxEmbeddedPixels) return false;
    }
    return true;
}

// Every offset and length the header holds stays inside the header (whose
// size is checked with the records): the decoder reads the description
// where it points, up to its first zero when it has no length.
bool emfHeaderSound(const uint8_t* d) {
    const uint32_t size = le32(d + 4);
    const uint32_t descLength = le32(d + 60), descAt = le32(d + 64);  // UTF-16 units, bytes
    if ((descLength != 0 || descAt != 0) &&
        (descLength == 0 || descAt < kEmfHeaderSize || descAt > size || (size - descAt) / 2 < descLength))
        return false;
    // The pixel format's place, where the header is long enough for it and
    // no description starts in its fields.
    if (size >= kEmfHeaderExt1Size && (descAt == 0 || descAt >= kEmfHeaderExt1Size)) {
        const uint32_t pixLength = le32(d + 88), pixAt = le32(d + 92);
        if ((pixLength != 0 || pixAt != 0) &&
            (pixLength < kPixelFormatSize || pixAt < kEmfHeaderExt1Size || pixAt > size || size - pixAt < pixLength))
            return false;
    }
    return true;
}

// Text given as glyph indices: the decoder maps them back to characters
// through fontconfig and then shuts fontconfig down (FcFini) under the
// program's own use of it, which aborts the program. Such text is left out
// of the picture, and so is a text record too short to say what it holds.
bool glyphIndexText(const uint8_t* rec, uint32_t type, uint32_t size) {
    auto flagged = [&](uint64_t at) { return at + 4 > size || (le32(rec + at) & kEtoGlyphIndex) != 0; };
    switch (type) {
    case 83:  // EXTTEXTOUTA
    case 84:  // EXTTEXTOUTW
        return flagged(52);
    case 96:  // POLYTEXTOUTA
    case 97:  // POLYTEXTOUTW: texts of 40 bytes after the count
    {
        if (flagged(36)) return true;
        const uint32_t n = le32(rec + 36);
        if (n > (size - 40) / 40) return true;
        for (uint32_t i = 0; i < n; ++i)
            if (flagged(40 + uint64_t(i) * 40 + 16)) return true;
        return false;
    }
    case 108:  // SMALLTEXTOUT
        return flagged(20);
    default: return false;
    }
}

// The records up to and including the end record, each within the file and
// its bitmaps bounded; 0 when the structure is unsound.
size_t emfLength(const uint8_t* d, size_t n) {
    size_t at = 0;
    uint32_t count = 0;
    while (at + 8 <= n) {
        const uint32_t type = le32(d + at), size = le32(d + at + 4);
        if (size < 8 || size % 4 != 0 || size > n - at) return 0;
        if (++count > MaxMetafileRecords) return 0;
        if (!emfBitmapsBounded(d + at, type, size)) return 0;
        at += size;
        if (type == kEmrEof) return at;
    }
    return 0;
}

std::optional<TDecodedMetafile> decodeEmf(const uint8_t* d, size_t n, int64_t maxPixels) {
    if (n < kEmfHeaderSize || le32(d + 4) < kEmfHeaderSize) return std::nullopt;
    const size_t length = emfLength(d, n);
    if (length == 0 || !emfHeaderSound(d)) return std::nullopt;
    // Bounds in device pixels (inclusive), frame in hundredths of a millimetre.
    const int64_t bl = sle32(d + 8), bt = sle32(d + 12), br = sle32(d + 16), bb = sle32(d + 20);
    const int64_t fl = sle32(d + 24), ft = sle32(d + 28), fr = sle32(d + 32), fb = sle32(d + 36);
    const int64_t bw = br - bl + 1, bh = bb - bt + 1;
    int64_t w = std::llround(double(fr - fl) * 96.0 / 2540.0), h = std::llround(double(fb - ft) * 96.0 / 2540.0);
    if (w <= 0 || h <= 0) {
        w = bw;
        h = bh;
    }
    if (!sizeFits(w, h, maxPixels) || !sizeFits(bw, bh, int64_t(MaxMetafileSide) * MaxMetafileSide))
        return std::nullopt;

    // The records the decoder may see, and the header's totals to match.
    std::vector<char> contents;
    contents.reserve(length);
    uint32_t records = 0;
    for (size_t at = 0; at < length;) {
        const uint32_t type = le32(d + at), size = le32(d + at + 4);
        if (!glyphIndexText(d + at, type, size)) {
            contents.insert(contents.end(), d + at, d + at + size);
            ++records;
        }
        at += size;
    }
    for (int i = 0; i < 4; ++i) {
        contents[48 + i] = char((contents.size() >> (8 * i)) & 255);
        contents[52 + i] = char((records >> (8 * i)) & 255);
    }
    generatorOptions options{};
    char noNamespace[] = "";
    options.nameSpace = noNamespace;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLength = 0;
    const int ok = emf2svg(contents.data(), contents.size(), &out, &outLength, &options);
    TDecodedMetafile result;
    if (out) result.Svg.assign(out, outLength);
    std::free(out);
    if (!ok || result.Svg.empty()) return std::nullopt;
    result.Width = int(w);
    result.Height = int(h);
    // The SVG is in device pixels from the bounds' top left corner.
    result.ViewWidth = double(bw);
    result.ViewHeight = double(bh);
    return result;
}

// ---- Windows metafiles

// The records after the header, up to and including the end record, each
// within the file; false when the structure is unsound.
bool wmfSound(const uint8_t* d, size_t n) {
    if (n < kWmfHeaderSize) return false;
    const uint16_t type = le16(d), headerWords = le16(d + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return false;
    size_t at = kWmfHeaderSize;
    uint32_t count = 0;
    while (at + 6 <= n) {
        const uint64_t size = uint64_t(le32(d + at)) * 2;
        const uint16_t function = le16(d + at + 4);
        if (size < 6 || size > n - at) return false;
        if (++count > MaxMetafileRecords) return false;
        at += size;
        if (function == 0) return true;
    }
    return false;
}

// libwmf allocates through this: within kWmfMemory, each block led by its size.
struct WmfBudget {
    size_t Used = 0;
    std::chrono::steady_clock::time_point Deadline;
};
constexpr size_t kLead = 16;

void* wmfMalloc(void* context, size_t size) {
    auto* b = static_cast<WmfBudget*>(context);
    if (size > kWmfMemory - b->Used) return nullptr;
    auto* p = static_cast<uint8_t*>(std::malloc(size + kLead));
    if (!p) return nullptr;
    std::memcpy(p, &size, sizeof size);
    b->Used += size;
    return p + kLead;
}

void wmfFree(void* context, void* mem) {
    if (!mem) return;
    auto* b = static_cast<WmfBudget*>(context);
    auto* p = static_cast<uint8_t*>(mem) - kLead;
    size_t size;
    std::memcpy(&size, p, sizeof size);
    b->Used -= size;
    std::free(p);
}

void* wmfRealloc(void* context, void* mem, size_t size) {
    if (!mem) return wmfMalloc(context, size);
    auto* p = static_cast<uint8_t*>(mem) - kLead;
    size_t old;
    std::memcpy(&old, p, sizeof old);
    auto* b = static_cast<WmfBudget*>(context);
    if (size > old && size - old > kWmfMemory - b->Used) return nullptr;
    auto* q = static_cast<uint8_t*>(std::realloc(p, size + kLead));
    if (!q) return nullptr;
    std::memcpy(q, &size, sizeof size);
    b->Used = b->Used - old + size;
    return q + kLead;
}

// Non-zero stops the player.
int wmfStatus(void* context, float) {
    return std::chrono::steady_clock::now() > static_cast<WmfBudget*>(context)->Deadline ? 1 : 0;
}

class WmfApi {
public:
    explicit WmfApi(WmfBudget& budget) {
        wmfAPI_Options options{};
        options.context = &budget;
        options.malloc = wmfMalloc;
        options.realloc = wmfRealloc;
        options.free = wmfFree;
        options.function = wmf_svg_function;
        const unsigned long flags =
            WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&FApi, flags, &options) != wmf_E_None) FApi = nullptr;
        if (FApi) wmf_status_function(FApi, &budget, wmfStatus);
    }
    ~WmfApi() {
        if (FApi) wmf_api_destroy(FApi);
    }
    WmfApi(const WmfApi&) = delete;
    WmfApi& operator=(const WmfApi&) = delete;
    wmfAPI* get() const { return FApi; }

private:
    wmfAPI* FApi = nullptr;
};

std::optional<TDecodedMetafile> decodeWmf(const uint8_t* d, size_t n, bool placeable, int64_t maxPixels) {
    const size_t start = placeable ? kPlaceableSize : 0;
    if (n < start || !wmfSound(d + start, n - start)) return std::nullopt;
    int64_t w = 0, h = 0;
    double boxW = 0, boxH = 0;  // the picture in the player's units (points)
    if (placeable) {
        const int64_t l = sle16(d + 6), t = sle16(d + 8), r = sle16(d + 10), b = sle16(d + 12);
        const int inch = le16(d + 14);
        if (inch <= 0) return std::nullopt;
        w = std::llround(double(std::llabs(r - l)) * 96.0 / inch);
        h = std::llround(double(std::llabs(b - t)) * 96.0 / inch);
        boxW = double(std::llabs(r - l)) * 72.0 / inch;
        boxH = double(std::llabs(b - t)) * 72.0 / inch;
        if (!sizeFits(w, h, maxPixels)) return std::nullopt;
    }

    WmfBudget budget;
    budget.Deadline = std::chrono::steady_clock::now() + kWmfTime;
    WmfApi api(budget);
    wmfAPI* API = api.get();
    if (!API) return std::nullopt;
    std::vector<unsigned char> bytes(d, d + n);
    if (wmf_mem_open(API, bytes.data(), long(bytes.size())) != wmf_E_None) return std::nullopt;
    wmfD_Rect box{};
    if (wmf_scan(API, 0, &box) != wmf_E_None) return std::nullopt;
    if (placeable) {
        box.TL.x = 0;
        box.TL.y = 0;
        box.BR.x = float(boxW);
        box.BR.y = float(boxH);
    } else {
        unsigned int dw = 0, dh = 0;
        if (wmf_display_size(API, &dw, &dh, 96, 96) != wmf_E_None) return std::nullopt;
        w = dw;
        h = dh;
        if (!sizeFits(w, h, maxPixels)) return std::nullopt;
    }
    if (!(box.BR.x > box.TL.x) || !(box.BR.y > box.TL.y)) return std::nullopt;

    wmf_svg_t* svg = WMF_SVG_GetData(API);
    svg->out = wmf_stream_create(API, nullptr);
    if (!svg->out) return std::nullopt;
    char description[] = "";
    svg->Description = description;
    svg->bbox = box;
    svg->width = unsigned(w);
    svg->height = unsigned(h);
    svg->flags |= WMF_SVG_INLINE_IMAGES;
    const wmf_error_t played = wmf_play(API, 0, &box);
    char* out = nullptr;
    unsigned long outLength = 0;
    wmf_stream_destroy(API, svg->out, &out, &outLength);
    svg->out = nullptr;
    TDecodedMetafile result;
    if (out) result.Svg.assign(out, outLength);
    if (out) wmf_free(API, out);
    if (played != wmf_E_None || result.Svg.empty()) return std::nullopt;
    result.Width = int(w);
    result.Height = int(h);
    return result;
}

}  // namespace

TMetafileKind DetectMetafileKind(const uint8_t* Data, size_t Size) {
    if (!Data) return TMetafileKind::None;
    if (Size >= kEmfHeaderSize && le32(Data) == kEmrHeader && le32(Data + 40) == kEmfSignature)
        return TMetafileKind::Enhanced;
    if (Size >= kPlaceableSize + kWmfHeaderSize && le32(Data) == kPlaceableKey) return TMetafileKind::Placeable;
    if (Size >= kWmfHeaderSize && (le16(Data) == 1 || le16(Data) == 2) && le16(Data + 2) == 9 &&
        (le16(Data + 4) == 0x0100 || le16(Data + 4) == 0x0300))
        return TMetafileKind::Plain;
    return TMetafileKind::None;
}

std::optional<TDecodedMetafile> DecodeMetafile(const uint8_t* Data, size_t Size, int64_t MaxPixels) {
    if (!Data || Size > MaxMetafileBytes || MaxPixels <= 0) return std::nullopt;
    std::optional<TDecodedMetafile> result;
    switch (DetectMetafileKind(Data, Size)) {
    case TMetafileKind::Enhanced: result = decodeEmf(Data, Size, MaxPixels); break;
    case TMetafileKind::Placeable: result = decodeWmf(Data, Size, true, MaxPixels); break;
    case TMetafileKind::Plain: result = decodeWmf(Data, Size, false, MaxPixels); break;
    case TMetafileKind::None: break;
    }
    if (result && !selfContained(result->Svg)) return std::nullopt;
    return result;
}
