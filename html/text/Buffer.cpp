/*
 * Holds a document's bytes followed by two zero bytes and reads them through one converter, whose
 * read pointer is the buffer's position. Constructors load bytes from a stream, from raw memory or
 * from UTF-16 text stored little-endian. They then either detect the code page or install a
 * converter for the one given. ChangeConverter swaps the converter's class while keeping its read
 * pointer. The bsFixedCodePage flag makes later SetCodePage calls do nothing. Position,
 * SetPosition, GetString and ReadInto all count bytes from the first stored byte, so a byte-order
 * mark is included.
 */
#include "html/text/Buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "html/text/BuffConverterClasses.h"
#include "html/text/CodePages.h"

namespace {

TBuffConverterClass classOfCodePage(TBuffConvInfoList& infos, int CodePage) {
    int i = infos.Find(CodePage);
    // An unknown code page falls back to the entry registered under -1, and without that entry to
    // the base class.
    if (i < 0) i = infos.Find(-1);
    return i < 0 ? &BuffConverterClass : infos.Items(i).Converter();
}

}  // namespace

TBuffer::TBuffer(std::istream& Stream, std::u16string Name) : FName(std::move(Name)) {
    LoadFromStream(Stream);
    DetectCodePage();
}

TBuffer::TBuffer(std::istream& Stream, int CodePage, std::u16string Name) : FName(std::move(Name)) {
    LoadFromStream(Stream);
    SetCodePage(CodePage);
}

TBuffer::TBuffer(std::u16string_view Text, std::u16string Name, int CodePage) : FName(std::move(Name)) {
    // Each unit is stored low byte first, followed by two zero bytes; "A" becomes 41 00 00 00 with
    // FEnd at 2.
    FBuffer.resize(Text.size() * 2 + 2);
    for (size_t i = 0; i < Text.size(); ++i) {
        FBuffer[2 * i] = uint8_t(Text[i] & 0xFF);
        FBuffer[2 * i + 1] = uint8_t(Text[i] >> 8);
    }
    FStart = 0;
    FEnd = Text.size() * 2;
    ChangeConverter(CodePage, 1200);
    // The flag is set after the converter exists, so only later SetCodePage calls are ignored.
    FState |= bsFixedCodePage;
}

TBuffer::TBuffer(std::u16string_view Text, int CodePage, std::u16string Name)
    : TBuffer(Text, std::move(Name), CodePage) {}

TBuffer::TBuffer(const void* Text, size_t ByteCount, int CodePage, std::u16string Name)
    : TBuffer(Text, ByteCount, CodePage, CodePage, std::move(Name)) {}

TBuffer::TBuffer(const void* Text, size_t ByteCount, int CodePage, int InitialCodePage, std::u16string Name)
    : FName(std::move(Name)) {
    LoadBytes(Text, ByteCount);
    ChangeConverter(CodePage, InitialCodePage);
}

// Assign gives the copy a fresh converter at the start of the content, so the source's read
// position is not taken over.
TBuffer::TBuffer(const TBuffer& Doc) { Assign(Doc); }

TBuffer::~TBuffer() = default;

void TBuffer::LoadBytes(const void* Text, size_t ByteCount) {
    // A null pointer loads empty content, leaving just the two zero bytes.
    if (!Text) ByteCount = 0;
    // The two extra zero bytes let a 16-bit read of odd-length content take one of them and stop
    // NextUnit-based reads inside the vector.
    FBuffer.assign(ByteCount + 2, 0);
    if (ByteCount) std::memcpy(FBuffer.data(), Text, ByteCount);
    FStart = 0;
    FEnd = ByteCount;
}

void TBuffer::LoadFromStream(std::istream& Stream) {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    LoadBytes(bytes.data(), bytes.size());
}

void TBuffer::Assign(const TBuffer& Source) {
    FBuffer = Source.FBuffer;
    FStart = Source.FStart;
    FEnd = Source.FEnd;
    FName = Source.FName;
    // The old converter points into the vector just replaced, so it is dropped and any new one is
    // built on this buffer's own bytes.
    FConverter.reset();
    if (Source.FConverter)
        FConverter =
            TBuffConverter::Create(Source.FConverter->ClassType(), FBuffer.data() + FStart, FBuffer.data() + FEnd,
                                   Source.FConverter->CodePage(), Source.FConverter->InitalCodePage());
    FState = Source.FState;
    FBomLength = Source.FBomLength;
}

void TBuffer::AssignTo(std::ostream* Destin) const {
    if (!Destin) return;
    // Writing from offset 0 includes any byte-order mark that FStart skips.
    Destin->write(reinterpret_cast<const char*>(FBuffer.data()), std::streamsize(Size()));
}

bool TBuffer::HasIso2022JpEscapes() const {
    const uint8_t* data = FBuffer.data();
    // Searches stop at the first zero byte; with lastByteCounts false an
    // occurrence ending on the last content byte is not found.
    // Searches stop at the first zero byte; for the first two escapes an
    // occurrence ending on the last content byte does not count.
    auto findBytes = [&](size_t from, const uint8_t(&pat)[3], bool mayEndAtLast) -> size_t {
        for (size_t i = from; i + 3 <= FEnd && data[i] != 0; ++i) {
            if (std::memcmp(data + i, pat, 3) != 0) continue;
            return (!mayEndAtLast && i + 3 == FEnd) ? SIZE_MAX : i;
        }
        return SIZE_MAX;
    };
    static const uint8_t escAt[3] = {0x1B, 0x24, 0x40}, escB[3] = {0x1B, 0x24, 0x42};
    static const uint8_t escJ[3] = {0x1B, 0x28, 0x4A}, escParenB[3] = {0x1B, 0x28, 0x42};
    // Both of the first two patterns are searched from the start. If neither occurs, no later
    // pattern is looked for.
    const size_t a = findBytes(FStart, escAt, false), b = findBytes(FStart, escB, false);
    if (a == SIZE_MAX && b == SIZE_MAX) return false;
    // The closing patterns must come at or after the later of the two opening ones found.
    const size_t later = (a == SIZE_MAX) ? b : (b == SIZE_MAX ? a : std::max(a, b));
    return findBytes(later, escJ, true) != SIZE_MAX || findBytes(later, escParenB, true) != SIZE_MAX;
}

void TBuffer::DetectCodePage() {
    // Dropping the converter makes SetCodePage build a new one with the detected code page as its
    // storage form, e.g. 1200 reads 16-bit little-endian units.
    FConverter.reset();
    const size_t count = FEnd - FStart;
    const uint8_t* p = FBuffer.data() + FStart;
    if (count >= 2) {
        int cp = 0;
        uint32_t bom = 0;
        if (p[0] == 0xFF && p[1] == 0xFE) {
            cp = 1200;
            bom = 2;
        } else if (p[0] == 0xFE && p[1] == 0xFF) {
            cp = 1201;
            bom = 2;
        } else if (p[0] == 0xEF && p[1] == 0xBB && count >= 3 && p[2] == 0xBF) {
            cp = 65001;
            bom = 3;
        }
        if (bom) {
            // Moving FStart places the converter's first read after the mark, while Position still
            // counts the mark's bytes.
            FStart += bom;
            FBomLength = bom;
            SetCodePage(cp);
            // The flag is set only after SetCodePage, which would otherwise ignore the call.
            FState |= bsFixedCodePage;
            return;
        }
    }
    if (HasIso2022JpEscapes()) {
        SetCodePage(50220);
        FState |= bsFixedCodePage;
        return;
    }
    // No mark and no escapes: code page 0, not fixed, so a later SetCodePage may still change it.
    SetCodePage(0);
}

void TBuffer::ChangeConverter(int CodePage, int StorageForm) {
    TBuffConvInfoList* infos = BuffConvInfos();
    if (!infos) return;
    if (FConverter) {
        // An unchanged code page keeps the current converter as it is, storage form included.
        if (FConverter->CodePage() == CodePage) return;
        // The new code page and storage form are written into the old converter first, because
        // CreateCopy's Assign takes both from it along with the position.
        FConverter->FCodePage = CodePage;
        FConverter->FInitalCodePage = StorageForm;
        FConverter = TBuffConverter::CreateCopy(classOfCodePage(*infos, CodePage), *FConverter);
    } else {
        FConverter = TBuffConverter::Create(classOfCodePage(*infos, CodePage), FBuffer.data() + FStart,
                                            FBuffer.data() + FEnd, CodePage, StorageForm);
    }
}

void TBuffer::SetCodePage(int Value) {
    if (FState & bsFixedCodePage) return;
    // An existing converter keeps its storage form. Without one, the code page doubles as the
    // storage form.
    ChangeConverter(Value, FConverter ? FConverter->InitalCodePage() : Value);
}

std::u16string TBuffer::AsString() { return FConverter ? FConverter->AsString() : std::u16string(); }

std::u16string TBuffer::GetString(int FromIndex, int UntilIndex) {
    std::u16string out;
    if (!FConverter || UntilIndex - FromIndex < 1) return out;
    UntilIndex = std::min(UntilIndex, Size());
    // The caller's position is saved and restored, so GetString reads without moving it.
    const int saved = Position();
    SetPosition(FromIndex);
    for (int pos = Position(); pos < UntilIndex;) {
        out.push_back(NextChar());
        const int next = Position();
        // Reads past the content return 0 without moving, so the loop stops even when UntilIndex
        // lies beyond the last unit.
        if (next <= pos) break;  // at the end: reads no longer move
        pos = next;
    }
    SetPosition(saved);
    return out;
}

void TBuffer::ReadInto(std::u16string& Text, int UntilIndex) {
    // The byte index is clamped to the content before it becomes a pointer for the converter.
    if (FConverter) FConverter->ReadInto(Text, FBuffer.data() + std::clamp(UntilIndex, 0, Size()));
}

int TBuffer::CodePage() const { return FConverter ? FConverter->CodePage() : -1; }

void TBuffer::SetPosition(int Value) {
    if (!FConverter) return;
    Value = std::clamp(Value, 0, Size());
    // The pointer counts from the first stored byte, so position 0 lies before any byte-order
    // mark.
    FConverter->FPos = FBuffer.data() + Value;
}

std::u16string TBuffer::Convert(std::u16string_view Text, int CodePage) {
    // A temporary buffer decodes the text; its whole remaining content is returned.
    TBuffer b(Text, std::u16string(), CodePage);
    return b.AsString();
}

std::u16string TBuffer::Convert(const void* Text, size_t ByteCount, int CodePage) {
    TBuffer b(Text, ByteCount, CodePage, std::u16string());
    return b.AsString();
}

std::u16string TBuffer::Convert(const void* Text, size_t ByteCount, int CodePage, int InitialCodePage) {
    TBuffer b(Text, ByteCount, CodePage, InitialCodePage, std::u16string());
    return b.AsString();
}
