/*
 * Makes converters through their class records and supplies the base behaviour, which hands out
 * stored units unchanged. Create and CreateCopy construct an instance, record its class and
 * whether it is the base class, then call the virtual Init or Assign. Because these calls come
 * after construction, a derived override runs. ReadInto, PeekChar and AsString are built on
 * NextChar or NextUnit. For classes with decoding state, PeekChar and AsString read through a
 * CreateCopy so this converter's position does not move.
 */
#include "html/text/BuffConverter.h"

#include "html/text/BuffConverterClasses.h"

std::unique_ptr<TBuffConverter> TBuffConverter::Create(TBuffConverterClass Class, TBuffPointer CurrPtr,
                                                       TBuffPointer EndPtr, int CodePage, int InitalCodePage) {
    // A null class means the base class, which reads the stored units unchanged.
    if (!Class) Class = &BuffConverterClass;
    auto c = Class->Make();
    c->FClass = Class;
    // Only an instance of the base class itself counts as plain, so NextCharDirect and PeekChar
    // can skip the virtual call and the copy.
    c->FPlainUnits = Class == &BuffConverterClass;
    c->Init(CurrPtr, EndPtr, CodePage, InitalCodePage);
    return c;
}

std::unique_ptr<TBuffConverter> TBuffConverter::CreateCopy(TBuffConverterClass Class, const TBuffConverter& Source) {
    if (!Class) Class = &BuffConverterClass;
    auto c = Class->Make();
    c->FClass = Class;
    c->FPlainUnits = Class == &BuffConverterClass;
    c->Assign(Source);
    return c;
}

void TBuffConverter::Init(TBuffPointer CurrPtr, TBuffPointer EndPtr, int CodePage, int InitalCodePage) {
    FPos = CurrPtr;
    FEnd = EndPtr;
    FCodePage = CodePage;
    FInitalCodePage = InitalCodePage;
}

void TBuffConverter::Assign(const TBuffConverter& Source) {
    FPos = Source.FPos;
    FEnd = Source.FEnd;
    FCodePage = Source.FCodePage;
    FInitalCodePage = Source.FInitalCodePage;
}

char16_t TBuffConverter::NextChar() { return NextUnit(); }

void TBuffConverter::ReadInto(std::u16string& Out, TBuffPointer Until) {
    while (FPos < Until) {
        const TBuffPointer at = FPos;
        const char16_t c = NextCharDirect();
        // At the end NextUnit returns 0 without moving, so a position that did not advance ends
        // the loop instead of appending zeros forever.
        if (FPos <= at) return;
        Out.push_back(c);
    }
}

char16_t TBuffConverter::PeekChar() {
    if (FPlainUnits) {
        const TBuffPointer at = FPos;
        const char16_t c = NextUnit();
        FPos = at;
        return c;
    }
    // The copy starts from this converter's position and end, so reading it leaves this converter
    // where it is.
    auto probe = CreateCopy(FClass, *this);
    return probe->NextChar();
}

std::u16string TBuffConverter::AsString() {
    std::u16string out;
    const ptrdiff_t n = FEnd - FPos;
    if (n <= 0) return out;
    // Little-endian 16-bit content is assembled directly, pairing bytes. Six bytes give three
    // units; an odd fifth byte is dropped by n / 2.
    if (FCodePage == 1200 && FInitalCodePage == 1200) {
        out.resize(size_t(n / 2));
        for (size_t i = 0; i < out.size(); ++i) out[i] = char16_t(FPos[2 * i] | (FPos[2 * i + 1] << 8));
        return out;
    }
    // Read through a copy, so neither the position nor any decoding state moves.
    auto reader = CreateCopy(FClass, *this);
    out.reserve(size_t(n));
    // A character takes at least one byte, so n bounds the output; a zero unit marks the end.
    while (out.size() < size_t(n) && reader->FPos < reader->FEnd) {
        const char16_t c = reader->NextChar();
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}
