// A recording device that notes the pixels each bitmap drawn on it carries:
// the serial number of the pixel buffer (the same for every bitmap sharing
// it, a new one for every copy) and whether it has alpha.
#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

#include "platform/framework/RecordingDC.h"

namespace imagetest {

class TNotingDC : public TRecordingDC {
public:
    struct Noted {
        int64_t Buffer;
        bool Alpha;
    };
    std::vector<Noted> Drawn;

protected:
    bool DrawBits(const TRect& Dest, const TBitmap* Src, const TRect& SrcRect, uint32_t Rop) override {
        note(*Src);
        return TRecordingDC::DrawBits(Dest, Src, SrcRect, Rop);
    }
    void DrawMasked(const TRect& Dest, const TBitmap* Bmp, const TBitmap* Mask) override {
        note(*Bmp);
        TRecordingDC::DrawMasked(Dest, Bmp, Mask);
    }

private:
    void note(const TBitmap& B) { Drawn.push_back({int64_t(B.Image().cacheKey() >> 32), B.Image().hasAlphaChannel()}); }
};

}  // namespace imagetest
