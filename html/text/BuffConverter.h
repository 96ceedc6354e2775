#pragma once
// The converter base: decodes a buffer's bytes into UTF-16 units. It hands
// out the stored units unchanged, which serves UTF-16 (1200, 1201) and
// ISO 8859-1 (28591); every other code page has a converter class of its own.
#include <cstdint>
#include <memory>
#include <string>

class TBuffConverter;

// A read position inside a buffer's bytes.
using TBuffPointer = const uint8_t*;

// The class reference by which converters are made: the code-page table names
// one per code page, and a buffer exchanges its converter through it.
struct TBuffConverterClassRec {
    const char* Name;
    std::unique_ptr<TBuffConverter> (*Make)();
};
using TBuffConverterClass = const TBuffConverterClassRec*;

class TBuffConverter {
public:
    virtual ~TBuffConverter() = default;

    // The virtual constructor: a converter of the class reading [CurrPtr, EndPtr).
    static std::unique_ptr<TBuffConverter> Create(TBuffConverterClass Class, TBuffPointer CurrPtr, TBuffPointer EndPtr,
                                                  int CodePage, int InitalCodePage);
    // A converter of the class whose state is taken from Source.
    static std::unique_ptr<TBuffConverter> CreateCopy(TBuffConverterClass Class, const TBuffConverter& Source);

    // Copies the position, end and both code pages; converters with decoding
    // state rebuild it for their own code page.
    virtual void Assign(const TBuffConverter& Source);
    // The next UTF-16 unit; 0 at the end.
    virtual char16_t NextChar();
    // NextChar without the virtual call for the class that hands out the
    // stored units unchanged, the one most documents are read through.
    char16_t NextCharDirect() { return FPlainUnits ? NextUnit() : NextChar(); }
    // The rest of the text; the read position does not move.
    virtual std::u16string AsString();
    // Reads on, appending each unit to Out, until the position reaches Until
    // or stops moving at the end: NextChar over a run, which a class may
    // serve without a call per unit.
    virtual void ReadInto(std::u16string& Out, TBuffPointer Until);
    // The next unit, leaving position and state as they are.
    char16_t PeekChar();

    int CodePage() const { return FCodePage; }
    int InitalCodePage() const { return FInitalCodePage; }
    // Hands out the stored units unchanged: no decoding state, so moving
    // the read position is all a new reading needs.
    bool PlainUnits() const { return FPlainUnits; }
    // Reads its bytes as UTF-8, each character from its sequence as
    // DecodeUtf8Unit reads it: UTF-8 and the platform's code pages, stored
    // as bytes.
    virtual bool ReadsUtf8() const { return false; }
    TBuffConverterClass ClassType() const { return FClass; }

protected:
    // The body of the virtual constructor.
    virtual void Init(TBuffPointer CurrPtr, TBuffPointer EndPtr, int CodePage, int InitalCodePage);
    // One storage unit: a little- or big-endian 16-bit unit for storage 1200
    // or 1201, a byte otherwise; 0 at or past the end, without moving.
    char16_t NextUnit() {
        if (FPos >= FEnd) return 0;
        // A 16-bit unit may take the first of the two zero bytes after the content
        // when the content has an odd length; those bytes are always there.
        switch (FInitalCodePage) {
        case 1200: {
            const char16_t u = char16_t(FPos[0] | (FPos[1] << 8));
            FPos += 2;
            return u;
        }
        case 1201: {
            const char16_t u = char16_t((FPos[0] << 8) | FPos[1]);
            FPos += 2;
            return u;
        }
        default: return char16_t(*FPos++);
        }
    }

    TBuffPointer FPos = nullptr;
    TBuffPointer FEnd = nullptr;
    int FCodePage = 0;
    int FInitalCodePage = 0;

private:
    friend class TBuffer;
    TBuffConverterClass FClass = nullptr;
    // Made as TBuffConverter itself: NextChar is NextUnit and there is no
    // decoding state, so a peek is a read undone.
    bool FPlainUnits = false;
};
