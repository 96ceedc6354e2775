#include "html/text/BuffConvUTF8.h"

#include "html/text/Utf8Decode.h"

char16_t TBuffConvUTF8::NextChar() {
    return DecodeUtf8Unit([this] { return NextUnit(); }, [this] { return FPos; }, [this](TBuffPointer p) { FPos = p; });
}

void TBuffConvUTF8::ReadInto(std::u16string& Out, TBuffPointer Until) {
    // Stored 16-bit units take the general way.
    if (FInitalCodePage == 1200 || FInitalCodePage == 1201) return TBuffConverter::ReadInto(Out, Until);
    if (FPos >= Until) return;
    // Every character takes at least one byte: room for all, written in place.
    const size_t from = Out.size();
    Out.resize(from + size_t(Until - FPos));
    char16_t* o = Out.data() + from;
    while (FPos < Until) {
        if (*FPos < 0x80) {  // a byte below 0x80 is its own character
            *o++ = char16_t(*FPos++);
            continue;
        }
        const TBuffPointer at = FPos;
        const char16_t c = NextChar();
        if (FPos <= at) break;
        *o++ = c;
    }
    Out.resize(size_t(o - Out.data()));
}
