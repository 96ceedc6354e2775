// Any bytes either load as a metafile picture within the pixel cap or give
// none; a loaded picture draws onto a small bitmap and makes its bitmaps.
// Pictures load inside the program's Qt application, as here: reading an
// SVG text needs its fonts.
#include <cstdint>
#include <cstdlib>

#include "FuzzQtApp.h"
#include "html/layout/Images.h"
#include "platform/framework/GraphicsErrors.h"
#include "platform/framework/MetafileDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzQtApp();
    // Small enough that the bitmaps of every picture are quick to make.
    constexpr int64_t kMaxPixels = int64_t(1) << 18;
    TMemoryStream s(data, size);
    auto meta = std::make_unique<ThtMetaFile>();
    try {
        meta->LoadFromStream(s, kMaxPixels);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    const int64_t w = meta->Width(), h = meta->Height();
    if (w <= 0 || h <= 0 || w > MaxMetafileSide || h > MaxMetafileSide || w * h > kMaxPixels) std::abort();
    ThtMetafileImage img(std::move(meta));
    TBitmap target(8, 8);
    img.Draw(target.Canvas(), 0, 0, 8, 8);
    if (TBitmap* b = img.Bitmap()) {
        if (b->Width() != w || b->Height() != h || !img.Mask()) std::abort();
    }
    return 0;
}
