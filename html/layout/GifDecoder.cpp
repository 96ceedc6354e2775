/*
 * Parses a GIF file held in memory into a screen descriptor, frame descriptors, color tables and
 * per-frame palette-index pixels, then renders frames as 24-bit bitmaps or as one horizontal strip
 * with a transparency mask. LoadFromStream walks the blocks in file order. Extensions collect in a
 * pending list that the next image descriptor takes over. Each image's data sub-blocks are joined
 * into one byte stream that decodeImage expands through LZW into that image's pixel list. Pixel
 * budgets are checked per screen, per frame and across frames before memory is taken, and every
 * rendering call goes through checkedTable.
 */
#include "html/layout/GifDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/framework/GraphicsErrors.h"

namespace {

// Block introducers and extension labels as they appear in the byte stream; the reading loop and
// readExtension switch on them.
constexpr uint8_t kImageDescriptor = 0x2C;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControl = 0xF9;
constexpr uint8_t kComment = 0xFE;
constexpr uint8_t kPlainText = 0x01;
constexpr uint8_t kApplication = 0xFF;

constexpr int kTableSize = 4096;

// Each value is an index into kMessages, so raise(number) turns it straight into its text; for
// example, geEndOfFile (24) gives "Unexpected end of file".
enum GifError {
    geSignature = 1,
    geNoColorTable = 2,
    geOpCode = 4,
    geBlockSize = 5,
    geUnknownExtension = 6,
    geTerminator = 7,
    geCodeSize = 12,
    geLzwData = 13,
    geCodeOverflow = 14,
    geRange = 15,
    geNoDescription = 18,
    geBitmapImage = 19,
    geInterlacePass = 21,
    geEndOfFile = 24,
    geTooLarge = 25,
    geZeroSize = 26,
};

const char* const kMessages[] = {
    "no error",
    "Invalid GIF Signature Code",
    "No Local or Global Color Table for Image",
    "Unknown Graphics Extension Type",
    "Unknown Graphics Operation Code",
    "Invalid Extension Block Size",
    "[special message]",
    "Invalid Extension Block Terminator",
    "Invalid Integer Size",
    "No GIF Terminator Found",
    "Extension Block Out-Of-Order With Image Data",
    "Invalid Image Descriptor Index",
    "Invalid LZW Code Size",
    "Invalid LZW Data Format",
    "LZW Code Overflow",
    "Value Out Of Range",
    "NIL Pointer assigned",
    "Invalid Color Table Size",
    "No Image Description",
    "Invalid Bitmap Image",
    "Invalid Color Table Index",
    "Invalid Interlace Pass",
    "Invalid Bitmap",
    "Too Many Colors In Bitmap",
    "Unexpected end of file",
    "Animated GIF too large",
    "Zero width or height",
    "next message",
};

// Every decoding failure leaves as EInvalidGraphicOperation with a "TGif: " prefix, so callers
// catch one type.
[[noreturn]] void raise(const std::string& text) { throw EInvalidGraphicOperation("TGif: " + text); }
[[noreturn]] void raise(int number) { raise(std::string(GifErrorText(number))); }

}  // namespace

// Numbers outside the table give an empty text rather than reading past the array.
const char* GifErrorText(int number) {
    constexpr int count = int(sizeof kMessages / sizeof kMessages[0]);
    return number >= 0 && number < count ? kMessages[number] : "";
}

// The file in memory; values read past its end count as 0.
struct TGif::Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    // Reads past the end give 0 instead of failing. A truncated header therefore parses as zeros,
    // and a missing block count reads as the 0 that ends a sequence.
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    int32_t word() {
        const int32_t lo = byte();
        return lo | (int32_t(byte()) << 8);
    }
    size_t available() const { return pos < size ? size - pos : 0; }
    // Clamped so that pos never passes size and available() stays exact.
    void skip(size_t n) { pos += std::min(n, available()); }
};

TGif::TGif() = default;

TGif::~TGif() { FreeImage(); }

// Resets everything a previous load produced, so a TGif can be loaded again.
void TGif::FreeImage() {
    fDataStream.clear();
    fDataStream.shrink_to_fit();
    fExtension.reset();
    fImageDescriptorList.clear();
    fColorTableList.clear();
    fZipData.reset();
    fSignature = TGifSignature{};
    fScreenDescriptor = TGifScreenDescriptor{};
    fTotalPixels = 0;
}

void TGif::LoadFromStream(const uint8_t* data, size_t size) {
    FreeImage();
    Reader in{data, size};
    // Runs on both normal and thrown exits: the scratch stream, the pending extensions and the LZW
    // state never outlive a load, while the descriptors and tables stay.
    struct Cleanup {
        TGif& g;
        ~Cleanup() {
            g.fDataStream.clear();
            g.fDataStream.shrink_to_fit();
            g.fExtension.reset();
            g.fZipData.reset();
        }
    } cleanup{*this};

    // The signature is compared without regard to case, so "gif89a" is accepted too.
    for (char& c : fSignature.rSignature) c = char(in.byte());
    std::string upper(fSignature.rSignature, 6);
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper != "GIF87A" && upper != "GIF89A") raise(geSignature);

    TGifScreenDescriptor& sd = fScreenDescriptor;
    sd.rWidth = in.word();
    sd.rHeight = in.word();
    const uint8_t packed = in.byte();
    sd.rGlobalColorValid = (packed >> 7) & 1;
    sd.rColorResolution = ((packed >> 4) & 7) + 1;
    sd.rSorted = (packed >> 3) & 1;
    // The three low bits n give 2^(n+1) entries: 0 gives 2 entries, 7 gives 256.
    sd.rGlobalColorSize = 1 << ((packed & 7) + 1);
    sd.rBackgroundIndex = in.byte();
    sd.rAspectRatio = in.byte();
    // -1 marks that there is no global table; readImage falls back to it and refuses an image that
    // has neither a local nor a global table.
    sd.rGlobalColorTable = sd.rGlobalColorValid ? readColorTable(in, sd.rGlobalColorSize) : -1;
    // Every frame is the screen's size once composed: refused before any image is read.
    if (FPixelLimit > 0 && int64_t(sd.rWidth) * sd.rHeight > FPixelLimit) raise(geTooLarge);

    for (;;) {
        // A failure after a whole image has been read keeps what was read.
        const size_t before = fImageDescriptorList.size();
        // A failure in the first image, or before any image, propagates. Once one image has been
        // read, a bad or truncated block just ends the frame list. readImage adds its descriptor
        // before reading it, so an image that fails partway stays in the list.
        try {
            const uint8_t block = in.byte();
            // A 0 byte also comes from reading past the end, so a file without a trailer still
            // ends normally here.
            if (block == 0 || block == kTrailer) break;
            if (block == kImageDescriptor) readImage(in);
            else if (block == kExtension) readExtension(in);
            else raise(geOpCode);
        } catch (...) {
            if (before == 0) throw;
            break;
        }
    }
    // Also reached when the trailer comes before any image.
    if (fImageDescriptorList.empty()) raise(geNoDescription);
}

// Appends a table of size RGB triples and answers its index, which descriptors store in place of a
// pointer.
int32_t TGif::readColorTable(Reader& in, int size) {
    TGifColorTable& t = fColorTableList.emplace_back();
    t.rSize = size;
    for (int i = 0; i < size; ++i) {
        const int r = in.byte();
        const int g = in.byte();
        const int b = in.byte();
        t.rColors[size_t(i)] = RGB(r, g, b);
    }
    return int32_t(fColorTableList.size() - 1);
}

// Reads length-prefixed sub-blocks until a zero length. A block whose declared length runs past
// the data is refused rather than filled with zeros.
void TGif::readSubBlocks(Reader& in, TGifSubBlockList& list) {
    for (;;) {
        const uint8_t count = in.byte();
        if (count == 0) return;
        if (in.available() < count) raise(geEndOfFile);
        TGifDataSubBlock& b = list.emplace_back();
        b.rSize = count;
        std::memcpy(b.rData, in.data + in.pos, count);
        in.pos += count;
    }
}

// The descriptor enters the list first, so its index equals its position; the stream is cleared
// because it holds one image's data at a time.
void TGif::readImage(Reader& in) {
    auto owned = std::make_unique<TGifImageDescriptor>();
    TGifImageDescriptor& id = *owned;
    id.rIndex = int32_t(fImageDescriptorList.size());
    fImageDescriptorList.push_back(std::move(owned));
    fDataStream.clear();
    // Extensions read since the previous image belong to this one, and the pending list restarts
    // empty for the next.
    if (fExtension) {
        id.rExtensionList = std::move(*fExtension);
        fExtension.reset();
    }

    id.rLeft = in.word();
    id.rTop = in.word();
    id.rWidth = in.word();
    // Height is clipped to the screen, so decoding never fills rows below it; width is taken as
    // declared.
    id.rHeight = std::min(in.word(), fScreenDescriptor.rHeight);
    const uint8_t packed = in.byte();
    id.rLocalColorValid = (packed & 0x80) != 0;
    id.rInterlaced = (packed & 0x40) != 0;
    id.rSorted = (packed & 0x20) != 0;
    // Same encoding as the global size: the 3 low bits n give 2^(n+1) entries.
    id.rLocalColorSize = 1 << ((packed & 7) + 1);
    id.rLocalColorTable =
        id.rLocalColorValid ? readColorTable(in, id.rLocalColorSize) : fScreenDescriptor.rGlobalColorTable;
    if (id.rLocalColorTable < 0) raise(geNoColorTable);
    id.rLZWSize = in.byte();

    for (;;) {
        const uint8_t count = in.byte();
        if (count == 0) break;
        if (in.available() < count) raise(geEndOfFile);
        // All sub-blocks are joined into one contiguous stream so the bit reader never meets a
        // block boundary.
        fDataStream.insert(fDataStream.end(), in.data + in.pos, in.data + in.pos + count);
        in.pos += count;
    }

    id.rPixelCount = int64_t(id.rWidth) * int64_t(id.rHeight);
    if (id.rPixelCount == 0) raise(geZeroSize);
    // fTotalPixels adds up all frames of the file, so many small frames cannot together pass the
    // total budget.
    const int64_t totalLimit = FPixelLimit > 0 ? std::min(FPixelLimit, MaxTotalPixels) : MaxTotalPixels;
    if (id.rPixelCount > MaxImagePixels || fTotalPixels + id.rPixelCount > totalLimit) raise(geTooLarge);
    // The pixel list holds the rows the data reach: a file costs what its
    // data can fill, not what its image declares. Room for the most the
    // data can give (each code a string of at most 4096 pixels) is taken at
    // once, so that data that fill the image make no copies on the way.
    id.rPixelsMade = true;
    fTotalPixels += id.rPixelCount;
    // Upper bound on the codes in the data: 100 bytes at LZW size 8 (9-bit codes) give 800 / 9 + 1
    // = 89 codes, so at most 89 * 4096 pixels are reserved, and never more than the image holds.
    const int64_t codes = int64_t(fDataStream.size()) * 8 / std::clamp<int64_t>(id.rLZWSize + 1, 2, 13) + 1;
    try {
        id.rPixelList.reserve(size_t(std::min(id.rPixelCount, codes * 4096)));
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
    // Gives back any reserved room the data did not fill, whether decoding ends normally or
    // throws.
    struct Fit {
        std::vector<uint8_t>& list;
        ~Fit() { list.shrink_to_fit(); }
    } fit{id.rPixelList};
    try {
        decodeImage(id);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Out of memory");
    }
}

void TGif::readExtension(Reader& in) {
    // Created on first use and appended to before parsing, so a failing extension is still in the
    // list; Cleanup discards the list if the load ends.
    if (!fExtension) fExtension = std::make_unique<TGifExtensionList>();
    TGifExtension& ext = fExtension->emplace_back();
    ext.rLabel = in.byte();
    switch (ext.rLabel) {
    case kGraphicControl: {
        TGifGraphicControl& g = ext.rGraphic;
        g.rBlockSize = in.byte();
        if (g.rBlockSize != 4) raise(geBlockSize);
        const uint8_t packed = in.byte();
        // Packed byte: bits 2-4 disposal, bit 1 user input, bit 0 transparent flag.
        g.rDisposal = (packed >> 2) & 7;
        g.rUserInputValid = (packed & 2) != 0;
        g.rTransparentValid = (packed & 1) != 0;
        g.rDelayTime = in.word();
        g.rTransparentIndex = in.byte();
        if (in.byte() != 0) raise(geTerminator);
        break;
    }
    case kComment: readSubBlocks(in, ext.rSubBlocks); break;
    case kPlainText: {
        TGifPlainText& t = ext.rPlainText;
        t.rBlockSize = in.byte();
        if (t.rBlockSize != 12) raise(geBlockSize);
        t.rGridLeft = in.word();
        t.rGridTop = in.word();
        t.rGridWidth = in.word();
        t.rGridHeight = in.word();
        t.rCellWidth = in.byte();
        t.rCellHeight = in.byte();
        t.rForegroundIndex = in.byte();
        t.rBackgroundIndex = in.byte();
        readSubBlocks(in, ext.rSubBlocks);
        break;
    }
    case kApplication: {
        TGifApplication& a = ext.rApplication;
        a.rBlockSize = in.byte();
        // An application block of another size is skipped by its declared length, and its
        // sub-blocks are still consumed so the stream stays aligned.
        if (a.rBlockSize != 11) {
            in.skip(size_t(a.rBlockSize));
            readSubBlocks(in, ext.rSubBlocks);
            break;
        }
        for (char& c : a.rIdentifier) c = char(in.byte());
        for (uint8_t& c : a.rAuthentication) c = in.byte();
        readSubBlocks(in, ext.rSubBlocks);
        // The loop count is the little-endian word after the first byte of a three-byte first
        // sub-block: 01 05 00 gives 5.
        if (std::memcmp(a.rIdentifier, "NETSCAPE", 8) == 0 && !ext.rSubBlocks.empty() && ext.rSubBlocks[0].rSize == 3)
            FLoopCount = ext.rSubBlocks[0].rData[1] | (ext.rSubBlocks[0].rData[2] << 8);
        break;
    }
    default: {
        char text[40];
        // The label is printed in hex in the message; for example, 0x02 gives "unknown extension:
        // 0002".
        std::snprintf(text, sizeof text, "unknown extension: %04X", unsigned(ext.rLabel));
        raise(std::string(text));
    }
    }
}

// For LZW size 8: Clear is 256, End is 257, literals run from 0 to 255 (rHighCode), the first free
// slot is 258, and codes start 9 bits wide until the slot count reaches 512.
void TGif::decodeImage(TGifImageDescriptor& id) {
    // Widths above 12 bits cannot occur in a GIF, and a size of 0 would
    // leave no room for literals.
    if (id.rLZWSize < 1 || id.rLZWSize > 11) raise(geCodeSize);
    fZipData = std::make_unique<TGifZip>();
    TGifZip& z = *fZipData;
    z.rID = &id;
    z.rCT = &fColorTableList[size_t(id.rLocalColorTable)];
    z.rClearCode = 1 << id.rLZWSize;
    z.rEndCode = z.rClearCode + 1;
    z.rHighCode = z.rClearCode - 1;
    z.rCurSize = id.rLZWSize + 1;
    z.rCurSlot = z.rEndCode + 1;
    z.rTopSlot = 1 << z.rCurSize;
    z.rFirstSlot = z.rCurSlot;
    z.rCurPass = 1;

    const std::vector<uint8_t>& data = fDataStream;
    size_t pos = 0;
    std::vector<uint8_t>& pixels = id.rPixelList;
    const int32_t width = id.rWidth;
    const int32_t height = id.rHeight;

    // True while bytes remain, or enough buffered bits remain for one whole code.
    auto dataLeft = [&] { return pos < data.size() || z.rBits >= z.rCurSize; };
    // Codes are packed least significant bit first. With 9-bit codes and an empty buffer, two
    // bytes are taken, the low 9 bits are returned and 7 are kept. Past the end, zero bytes are
    // fed in.
    auto nextCode = [&]() -> int32_t {
        if (z.rCurSize > 12) raise(geCodeSize);
        while (z.rBits < z.rCurSize) {
            const uint32_t b = pos < data.size() ? data[pos++] : 0;
            z.rBitString |= b << z.rBits;
            z.rBits += 8;
        }
        const int32_t code = int32_t(z.rBitString & ((1u << z.rCurSize) - 1));
        z.rBitString >>= z.rCurSize;
        z.rBits -= z.rCurSize;
        return code;
    };
    // The stack is bounded by the table size, so a corrupt prefix chain cannot write past it.
    auto push = [&](int32_t value) {
        if (z.rSP >= kTableSize) raise(geCodeOverflow);
        z.rCodeStack[size_t(z.rSP++)] = uint8_t(value);
    };
    // Pushes the string of a code, last value first; answers its first value.
    auto pushString = [&](int32_t code) {
        while (code > z.rHighCode) {
            push(z.rSuffix[size_t(code)]);
            code = z.rPrefix[size_t(code)];
        }
        push(code);
        return code;
    };
    // Once all 4096 slots are used no entries are added, and codes keep decoding against the full
    // table until a Clear.
    auto addEntry = [&](int32_t prefix, int32_t suffix) {
        if (z.rCurSlot >= kTableSize) return;
        z.rPrefix[size_t(z.rCurSlot)] = uint16_t(prefix);
        z.rSuffix[size_t(z.rCurSlot)] = uint8_t(suffix);
        ++z.rCurSlot;
    };
    // Widens codes one bit when the next free slot reaches the current limit; for example, slot
    // 512 at 9 bits moves the limit to 1024 and the width to 10 bits, with 12 bits as the ceiling.
    auto grow = [&] {
        if (z.rCurSlot >= z.rTopSlot && z.rCurSize < 12) {
            z.rTopSlot <<= 1;
            ++z.rCurSize;
        }
    };
    // Indexed by pass 1 to 4: rows 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…; entry 0 is
    // unused.
    static constexpr int32_t passStart[5] = {0, 0, 4, 2, 1};
    static constexpr int32_t passStep[5] = {0, 8, 8, 4, 2};
    // Every pixel of the image is written exactly once; the decoding stops
    // when the last one is, so no counter ever runs past the image.
    const int64_t pixelCount = id.rPixelCount;
    auto complete = [&] { return z.rCount >= pixelCount; };
    auto output = [&](int32_t value) {
        if (complete()) return;
        // Pixels outside the image are counted but not stored. Rows the data never reach stay
        // absent, and rows skipped by interlacing stay 0.
        if (z.rCurY >= 0 && z.rCurY < height && z.rCurX < width) {
            const size_t at = size_t(int64_t(z.rCurY) * width + z.rCurX);
            if (at >= pixels.size()) {
                // Whole rows, up to the one reached; room grows by doubling, never past the image.
                const size_t rows = size_t(int64_t(z.rCurY) + 1) * size_t(width);
                if (rows > pixels.capacity())
                    pixels.reserve(std::min<size_t>(size_t(pixelCount), std::max(rows, pixels.capacity() * 2)));
                pixels.resize(rows, 0);
            }
            pixels[at] = uint8_t(value);
        }
        ++z.rCount;
        if (++z.rCurX < width) return;
        z.rCurX = 0;
        if (!id.rInterlaced) {
            ++z.rCurY;
            return;
        }
        // Pass skip example: with height 3, row 0 steps to 8, pass 2 starts at 4 (too low), and
        // pass 3 starts at 2. Rows then come as 0, 2, 1.
        if (z.rCurPass < 1 || z.rCurPass > 4) raise(geInterlacePass);
        z.rCurY += passStep[z.rCurPass];
        // Passes that start below a short image have no rows: skip them,
        // so that the next row goes where the encoder put it.
        for (int tries = 0; z.rCurY >= height && tries < 4; ++tries) {
            z.rCurPass = z.rCurPass == 4 ? 1 : z.rCurPass + 1;
            z.rCurY = passStart[z.rCurPass];
        }
    };

    // The first code must be a literal or Clear; End or a table code at the start is refused.
    int32_t code = nextCode();
    if (code > z.rHighCode && code != z.rClearCode) raise(geLzwData);
    int32_t oldCode = code;
    // A stream that does not start with Clear starts from the initial
    // table: its first literal adds no entry, just as after a Clear.
    if (code <= z.rHighCode) {
        output(code);
        code = dataLeft() && !complete() ? nextCode() : z.rEndCode;
    }
    while (code != z.rEndCode) {
        // Clear restores the initial width and table. Repeated Clears are skipped, End right after
        // a Clear is refused, and an undefined code there is taken as literal 0.
        if (code == z.rClearCode) {
            z.rCurSize = id.rLZWSize + 1;
            z.rCurSlot = z.rEndCode + 1;
            z.rTopSlot = 1 << z.rCurSize;
            do code = nextCode();
            while (code == z.rClearCode);
            if (code == z.rEndCode) raise(geLzwData);
            if (code >= z.rCurSlot) code = 0;
            output(code);
            oldCode = code;
        } else if (code < z.rCurSlot) {
            const int32_t first = pushString(code);
            addEntry(oldCode, first);
            oldCode = code;
            grow();
        } else if (code == z.rCurSlot) {
            int32_t first = oldCode;
            for (int steps = 0; first > z.rHighCode; ++steps) {
                if (steps >= kTableSize) raise(geCodeOverflow);
                first = z.rPrefix[size_t(first)];
            }
            addEntry(oldCode, first);
            grow();
            pushString(code);
            oldCode = code;
        } else {
            raise(geLzwData);
        }
        while (z.rSP > 0) output(z.rCodeStack[size_t(--z.rSP)]);
        // Data after the image's last pixel are not read.
        if (complete() || !dataLeft()) break;
        code = nextCode();
    }
    // Reached only on success; a thrown decode leaves the state for Cleanup to drop.
    fZipData.reset();
}

TGifImageDescriptor& TGif::GetImageDescriptor(int i) {
    if (i < 0 || i >= ImageCount()) raise(geRange);
    return *fImageDescriptorList[size_t(i)];
}

const TGifColorTable& TGif::GetColorTable(int i) const {
    if (i < 0 || i >= ColorTableCount()) raise(geRange);
    return fColorTableList[size_t(i)];
}

// The first graphic control among the image's extensions applies; later ones are ignored.
const TGifGraphicControl* TGif::graphicControl(const TGifImageDescriptor& id) const {
    for (const TGifExtension& e : id.rExtensionList)
        if (e.rLabel == kGraphicControl) return &e.rGraphic;
    return nullptr;
}

bool TGif::Transparent() const {
    for (const auto& id : fImageDescriptorList) {
        const TGifGraphicControl* g = graphicControl(*id);
        if (g && g->rTransparentValid) return true;
    }
    return false;
}

int TGif::GetImageDepth(int i) { return GetColorTable(GetImageDescriptor(i).rLocalColorTable).rSize; }

// A missing or zero delay gives 1, so callers never see a frame with no delay.
int TGif::GetImageDelay(int i) {
    const TGifGraphicControl* g = graphicControl(GetImageDescriptor(i));
    return g && g->rDelayTime > 0 ? g->rDelayTime : 1;
}

int TGif::GetImageDisposal(int i) {
    const TGifGraphicControl* g = graphicControl(GetImageDescriptor(i));
    // Only the two low bits are kept, so disposal 5 reads as 1; 0 when there is no graphic
    // control.
    return g ? g->rDisposal & 3 : 0;
}

int TGif::GetTransparentIndex(int i) {
    const TGifGraphicControl* g = graphicControl(GetImageDescriptor(i));
    return g && g->rTransparentValid ? g->rTransparentIndex : -1;
}

// Refuses images whose decoding never began and color table indexes outside the list. Every
// renderer goes through here.
const TGifColorTable& TGif::checkedTable(const TGifImageDescriptor& id) const {
    if (!id.rPixelsMade) raise(geBitmapImage);
    if (id.rLocalColorTable < 0 || id.rLocalColorTable >= ColorTableCount()) raise(geNoColorTable);
    return fColorTableList[size_t(id.rLocalColorTable)];
}

// Built once and cached in the descriptor; TakePixels drops the cache.
const TPixelBuffer& TGif::GetBitmap(int i) {
    TGifImageDescriptor& id = GetImageDescriptor(i);
    if (id.rBitmap) return *id.rBitmap;
    // The image's own copy of its table: another image may use the same
    // shared table with a different transparent index.
    TGifColorTable table = checkedTable(id);
    auto bmp = std::make_unique<TPixelBuffer>(TPixelBuffer::Make(id.rWidth, id.rHeight, 24));
    const int t = GetTransparentIndex(i);
    if (t >= 0 && t < table.rSize) {
        table.rColors[size_t(t)] = TransparentColor;
        bmp->TransparentColor = TransparentColor;
    }
    for (int y = 0; y < id.rHeight; ++y) {
        uint8_t* row = bmp->Row(y);
        const uint8_t* p = rowOf(id, y);
        for (int x = 0; x < id.rWidth; ++x, row += 3) {
            // Rows the data never reached read as index 0.
            const TColor c = table.rColors[p ? p[x] : 0];
            row[0] = uint8_t(c >> 16);
            row[1] = uint8_t(c >> 8);
            row[2] = uint8_t(c);
        }
    }
    id.rBitmap = std::move(bmp);
    return *id.rBitmap;
}

// Applies the same tests GetStripBitmap needs before it allocates. For a screen of 100×50 with 3
// frames, the 900-byte rows (padded to a multiple of 4) make 45054 bytes, well under either limit.
void TGif::checkStripSize() const {
    const int64_t W = fScreenDescriptor.rWidth;
    const int64_t H = fScreenDescriptor.rHeight;
    const int64_t N = ImageCount();
    if (N == 0) raise(geNoDescription);
    if (W <= 0 || H <= 0) raise(geZeroSize);
    const int64_t stride = (3 * W * N + 3) / 4 * 4;
    // The limit is halved when any frame is transparent, since an 8-bit mask is built alongside
    // the strip.
    const int64_t limit = Transparent() ? 100'000'000 : 200'000'000;
    if (stride * H + 54 > limit) raise(geTooLarge);
    if (FPixelLimit > 0 && W * N * H > FPixelLimit) raise(geTooLarge);
}

void TGif::Raise(int Number) { raise(Number); }

const TGifColorTable& TGif::RenderedTable(int i) { return checkedTable(GetImageDescriptor(i)); }

// The frame's rectangle is clipped to the screen. On a 100-wide screen, a frame at left 90 with
// width 20 gives columns 90 to 100. A frame wholly outside gives an empty rectangle.
TRect TGif::ImagePlace(int i) {
    const TGifImageDescriptor& id = GetImageDescriptor(i);
    const int W = fScreenDescriptor.rWidth, H = fScreenDescriptor.rHeight;
    const int left = std::min(id.rLeft, W), top = std::min(id.rTop, H);
    const int cols = std::clamp(W - left, 0, id.rWidth), rows = std::clamp(H - top, 0, id.rHeight);
    if (cols == 0 || rows == 0) return TRect{};
    return TRect{left, top, left + cols, top + rows};
}

// Hands the decoded indexes to the caller. Later calls that read rows see whatever the moved-from
// list holds.
std::vector<uint8_t> TGif::TakePixels(int i) {
    TGifImageDescriptor& id = GetImageDescriptor(i);
    id.rBitmap.reset();
    return std::move(id.rPixelList);
}

// Unlike checkStripSize, no strip budget is applied here.
TRect TGif::FirstFramePlace() {
    // A still picture costs its frame, not a strip: the screen only has to have pixels.
    if (ImageCount() == 0) raise(geNoDescription);
    if (fScreenDescriptor.rWidth <= 0 || fScreenDescriptor.rHeight <= 0) raise(geZeroSize);
    checkedTable(*fImageDescriptorList.front());
    return ImagePlace(0);
}

int TGif::FirstFrameRows() {
    const TGifImageDescriptor& id = *fImageDescriptorList.front();
    const TRect place = FirstFramePlace();
    // The pixel list always holds whole rows, so this division counts the rows the data reached.
    const int64_t reached = id.rWidth > 0 ? int64_t(id.rPixelList.size()) / id.rWidth : 0;
    return int(std::min<int64_t>(place.Height(), reached));
}

const uint8_t* TGif::rowOf(const TGifImageDescriptor& id, int Row) {
    const size_t at = size_t(Row) * size_t(id.rWidth);
    return at < id.rPixelList.size() ? id.rPixelList.data() + at : nullptr;
}

// Writes Cols pixels of one row, three bytes each. A transparent index becomes black with mask
// 255, every other index gets mask 0, and rows without data use index 0.
void TGif::FirstFrameRow(int Row, int Cols, uint8_t* Pixels, uint8_t* Mask) {
    const TGifImageDescriptor& id = *fImageDescriptorList.front();
    const TGifColorTable& table = checkedTable(id);
    const int t = GetTransparentIndex(0);
    const uint8_t* src = rowOf(id, Row);
    // As the strip's first frame: the transparent index black and masked.
    for (int c = 0; c < Cols; ++c, Pixels += 3) {
        const int p = src ? src[c] : 0;
        const TColor col = p != t ? table.rColors[size_t(p)] : 0;
        Pixels[0] = uint8_t(col >> 16);
        Pixels[1] = uint8_t(col >> 8);
        Pixels[2] = uint8_t(col);
        if (Mask) Mask[c] = p == t ? 255 : 0;
    }
}

// Mask is emptied first and filled only on success, so a failed call never leaves a mask that does
// not match the strip.
TPixelBuffer TGif::GetStripBitmap(TPixelBuffer& Mask) {
    Mask = TPixelBuffer{};
    checkStripSize();
    const int64_t W = fScreenDescriptor.rWidth;
    const int64_t H = fScreenDescriptor.rHeight;
    const int64_t N = ImageCount();
    const bool transparent = Transparent();

    TPixelBuffer strip = TPixelBuffer::Make(int(W * N), int(H), 24);
    TPixelBuffer mask;
    if (transparent) {
        mask = TPixelBuffer::Make(int(W * N), int(H), 8);
        // 255 marks transparent; each frame's opaque pixels clear it to 0.
        std::fill(mask.Bytes.begin(), mask.Bytes.end(), uint8_t(255));
    }
    for (int i = 0; i < N; ++i) {
        const TGifImageDescriptor& id = *fImageDescriptorList[size_t(i)];
        const TGifColorTable& table = checkedTable(id);
        const int t = GetTransparentIndex(i);
        // Frame i occupies columns i*W to (i+1)*W; with W = 10, frame 1 starts at column 10.
        const int64_t x0 = i * W;
        const int64_t cols = std::clamp<int64_t>(W - id.rLeft, 0, id.rWidth);
        for (int r = 0; r < id.rHeight && id.rTop + r < H; ++r) {
            const uint8_t* src = rowOf(id, r);
            uint8_t* dst = strip.Row(id.rTop + r) + (x0 + id.rLeft) * 3;
            uint8_t* m = transparent ? mask.Row(id.rTop + r) + x0 + id.rLeft : nullptr;
            for (int64_t c = 0; c < cols; ++c, dst += 3) {
                const int p = src ? src[c] : 0;
                // After the first frame, transparent pixels keep what the copied previous frame
                // left there; frame 0 has nothing beneath, so they become black.
                if (p != t) {
                    const TColor col = table.rColors[size_t(p)];
                    dst[0] = uint8_t(col >> 16);
                    dst[1] = uint8_t(col >> 8);
                    dst[2] = uint8_t(col);
                } else if (i == 0) {
                    dst[0] = dst[1] = dst[2] = 0;
                }
                if (m && (i == 0 || p != t)) m[c] = p == t ? 255 : 0;
            }
        }
        if (i == N - 1) break;
        // Each composed frame is copied into the next slot as the base the next frame is drawn
        // over; the last frame has no next slot.
        for (int64_t y = 0; y < H; ++y) {
            uint8_t* row = strip.Row(int(y));
            std::memcpy(row + (x0 + W) * 3, row + x0 * 3, size_t(W) * 3);
            if (transparent) {
                uint8_t* mrow = mask.Row(int(y));
                std::memcpy(mrow + x0 + W, mrow + x0, size_t(W));
            }
        }
        // Disposals 2 and 3 both only mark this frame's area transparent in the next slot; the
        // copied pixels stay.
        const int disposal = GetImageDisposal(i);
        if (transparent && (disposal == 2 || disposal == 3)) {
            for (int r = 0; r < id.rHeight && id.rTop + r < H; ++r)
                std::memset(mask.Row(id.rTop + r) + x0 + W + id.rLeft, 255, size_t(cols));
        }
    }
    Mask = std::move(mask);
    return strip;
}
