// Small metafiles written record by record at test time: a red rectangle
// with a black frame at 10,5 - 60,30 and a line of black text below it, on a
// picture of 100 x 50 pixels (96 per inch).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace metafiletest {

class Bytes {
public:
    Bytes& u8(uint8_t v) {
        s.push_back(char(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& i16(int v) { return u16(uint16_t(int16_t(v))); }
    Bytes& i32(int v) { return u32(uint32_t(v)); }
    Bytes& f32(float v) {
        uint32_t u;
        static_assert(sizeof u == sizeof v);
        __builtin_memcpy(&u, &v, sizeof u);
        return u32(u);
    }
    Bytes& raw(const std::string& b) {
        s += b;
        return *this;
    }
    std::string s;
};

inline void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 255);
}
inline void put16(std::string& s, size_t at, uint16_t v) {
    s[at] = char(v & 255);
    s[at + 1] = char(v >> 8);
}

constexpr int kWidth = 100, kHeight = 50;
constexpr uint32_t kRed = 0x0000FF;  // COLORREF: 0x00BBGGRR

// An enhanced metafile; `text` is drawn with its top at 10, 34 in a 14-pixel
// font; `extra` (whole records) goes before the end record.
inline std::string emf(const std::u16string& text = u"Metafile EMF", const std::string& extra = {}) {
    std::vector<std::string> records;
    auto record = [&](uint32_t type, const Bytes& body) {
        Bytes r;
        r.u32(type).u32(uint32_t(8 + body.s.size())).raw(body.s);
        records.push_back(r.s);
    };
    record(39, Bytes().u32(1).u32(0).u32(kRed).u32(0));  // CREATEBRUSHINDIRECT: solid red
    record(37, Bytes().u32(1));                          // SELECTOBJECT
    record(43, Bytes().i32(10).i32(5).i32(60).i32(30));  // RECTANGLE
    {
        Bytes font;  // EXTCREATEFONTINDIRECTW: a LOGFONTW, 14 pixels high
        font.u32(2).i32(-14).i32(0).i32(0).i32(0).i32(400).u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
        const std::u16string face = u"DejaVu Sans";
        for (size_t i = 0; i < 32; ++i) font.u16(i < face.size() ? uint16_t(face[i]) : 0);
        record(82, font);
    }
    record(37, Bytes().u32(2));  // SELECTOBJECT
    record(18, Bytes().u32(1));  // SETBKMODE: transparent
    {
        const uint32_t n = uint32_t(text.size());
        const uint32_t strBytes = (n * 2 + 3) / 4 * 4;
        Bytes t;  // EXTTEXTOUTW
        t.i32(0).i32(0).i32(-1).i32(-1).u32(1).f32(1).f32(1);
        t.i32(10).i32(34).u32(n).u32(76).u32(0).i32(0).i32(0).i32(-1).i32(-1).u32(76 + strBytes);
        for (char16_t c : text) t.u16(uint16_t(c));
        for (uint32_t i = n * 2; i < strBytes; ++i) t.u8(0);
        for (uint32_t i = 0; i < n; ++i) t.i32(8);
        record(84, t);
    }
    if (!extra.empty()) records.push_back(extra);
    record(14, Bytes().u32(0).u32(16).u32(20));  // EOF
    std::string body;
    for (const auto& r : records) body += r;
    Bytes h;
    const uint32_t size = uint32_t(108 + body.size());
    h.u32(1).u32(108);
    h.i32(0).i32(0).i32(kWidth - 1).i32(kHeight - 1);                  // bounds, device pixels
    h.i32(0).i32(0).i32(kWidth * 2540 / 96).i32(kHeight * 2540 / 96);  // frame, 0.01 mm
    h.u32(0x464D4520).u32(0x10000).u32(size).u32(uint32_t(records.size() + 1));
    h.u16(3).u16(0).u32(0).u32(0).u32(0);
    h.i32(1920).i32(1080).i32(508).i32(286);  // 96 pixels per inch
    h.u32(0).u32(0).u32(0).i32(508000).i32(285750);
    return h.s + body;
}

// An EMR_STRETCHDIBITS record with an 8-bit bitmap of w x h pixels: in
// run-length coding with only an end mark (claiming any size in a few
// bytes), or plain (w a multiple of 4) in two colours.
inline std::string stretchDibits(int w, int h, bool rle) {
    std::string bits;
    if (rle) bits = std::string("\0\1\0\0", 4);
    else
        for (int i = 0; i < w * h; ++i) bits += char(i % 2);
    Bytes r;
    const uint32_t bmiAt = 80, bitsAt = bmiAt + 40 + 8, size = uint32_t(bitsAt + bits.size());
    r.u32(81).u32(size).i32(0).i32(0).i32(9).i32(9);              // type, size, bounds
    r.i32(0).i32(0).i32(0).i32(0).i32(w).i32(h);                  // xDest, yDest, xSrc, ySrc, cxSrc, cySrc
    r.u32(bmiAt).u32(48).u32(bitsAt).u32(uint32_t(bits.size()));  // offBmiSrc, cbBmiSrc, offBitsSrc, cbBitsSrc
    r.u32(0).u32(0x00CC0020).i32(10).i32(10);                     // iUsageSrc, SRCCOPY, cxDest, cyDest
    r.u32(40).i32(w).i32(h).u16(1).u16(8).u32(rle ? 1 : 0);       // BITMAPINFOHEADER
    r.u32(uint32_t(bits.size())).i32(0).i32(0).u32(2).u32(0);
    r.u32(0x000000FF).u32(0x0000FF00);  // two colours
    r.raw(bits);
    return r.s;
}

// A Windows metafile in logical units of 1/96 inch, placeable (with its
// size) or plain; `text` is drawn with its top at 10, 34 in a 14-unit font.
inline std::string wmf(bool placeable = true, const std::string& text = "Metafile WMF") {
    std::vector<std::string> records;
    auto record = [&](uint16_t function, const Bytes& params) {
        Bytes r;
        r.u32(uint32_t(3 + params.s.size() / 2)).u16(function).raw(params.s);
        records.push_back(r.s);
    };
    record(0x020B, Bytes().i16(0).i16(0));             // SETWINDOWORG y, x
    record(0x020C, Bytes().i16(kHeight).i16(kWidth));  // SETWINDOWEXT y, x
    record(0x02FC, Bytes().u16(0).u32(kRed).u16(0));   // CREATEBRUSHINDIRECT: solid red
    record(0x012D, Bytes().u16(0));                    // SELECTOBJECT
    {
        Bytes font;  // CREATEFONTINDIRECT
        font.i16(-14).i16(0).i16(0).i16(0).i16(400).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
        font.raw(std::string("DejaVu Sans\0\0\0\0\0", 16));
        record(0x02FB, font);
    }
    record(0x012D, Bytes().u16(1));                          // SELECTOBJECT
    record(0x041B, Bytes().i16(30).i16(60).i16(5).i16(10));  // RECTANGLE bottom, right, top, left
    {
        Bytes t;  // TEXTOUT
        t.i16(int(text.size())).raw(text);
        if (text.size() % 2) t.u8(0);
        t.i16(34).i16(10);
        record(0x0521, t);
    }
    record(0x0000, Bytes());  // EOF
    std::string body;
    size_t maxRecord = 0;
    for (const auto& r : records) {
        body += r;
        maxRecord = std::max(maxRecord, r.size() / 2);
    }
    Bytes h;  // META_HEADER
    h.u16(1).u16(9).u16(0x0300).u32(uint32_t((18 + body.size()) / 2)).u16(2).u32(uint32_t(maxRecord)).u16(0);
    std::string out = h.s + body;
    if (!placeable) return out;
    Bytes p;
    p.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(kWidth).i16(kHeight).u16(96).u32(0);
    uint16_t sum = 0;
    for (size_t i = 0; i < p.s.size(); i += 2) sum ^= uint16_t(uint8_t(p.s[i]) | uint8_t(p.s[i + 1]) << 8);
    p.u16(sum);
    return p.s + out;
}

}  // namespace metafiletest
