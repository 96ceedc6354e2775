/*
 * Converts colours between the framework's 0x00BBGGRR TColor, system-colour indexes, names and Qt
 * colours, and gives rectangle helpers that saturate instead of wrapping. It also implements the
 * font, pen, brush and picture objects. System colours (top byte 0xFF) go through the application
 * palette when a QApplication exists and a role matches their index, and through the classic table
 * otherwise. Setters fire OnChange so that a listener can pick up the new values. TPicture owns at
 * most one TBitmap: Bitmap() makes it on demand, and Clear and the destructor delete it.
 */
#include "platform/framework/Graphics.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QPalette>
#include <QScreen>

#include "platform/framework/QtBridge.h"

namespace {

// clang-format off
struct NamedColor { TColor c; const char* name; };
// ColorToString returns the first entry whose value matches, so values listed twice in the header
// (clLtGray, clDkGray) come back as "clSilver" and "clGray". StringToColor compares names without
// regard to case.
const NamedColor kNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"}, {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
};
// clang-format on

// Classic Windows values, used when no application palette exists yet and for
// indexes the palette has no role for.
uint32_t classicSystemRGB(int idx) {
    // Indexed by the system colour's low byte, 0 to 30.
    static const uint32_t rgb[31] = {0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
                                     0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
                                     0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
                                     0xFFFFE1, 0xB5B5B5, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};
    // Any other index gives 0, which is black.
    uint32_t v = (idx >= 0 && idx < 31) ? rgb[idx] : 0;
    // Table is 0xRRGGBB; TColor is 0xBBGGRR.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// Maps a system colour index to a Qt palette group and role. It answers false for indexes with no
// role, so ColorToRGB falls back to the classic table. Index 17 reads the Disabled group's text
// colour and every other index reads the Active group.
bool paletteRole(int idx, QPalette::ColorGroup& g, QPalette::ColorRole& r) {
    g = QPalette::Active;
    switch (idx) {
    case 4:
    case 15:
    case 30: r = QPalette::Button; return true;  // menu, button face, menu bar
    case 5: r = QPalette::Base; return true;
    case 7:
    case 8: r = QPalette::Text; return true;
    case 18: r = QPalette::ButtonText; return true;
    case 13:
    case 29: r = QPalette::Highlight; return true;
    case 14: r = QPalette::HighlightedText; return true;
    case 16: r = QPalette::Mid; return true;
    case 17:
        g = QPalette::Disabled;
        r = QPalette::Text;
        return true;
    case 20: r = QPalette::Light; return true;
    case 21: r = QPalette::Shadow; return true;
    case 22: r = QPalette::Midlight; return true;
    case 23: r = QPalette::ToolTipText; return true;
    case 24: r = QPalette::ToolTipBase; return true;
    case 26: r = QPalette::Link; return true;
    default: return false;
    }
}

}  // namespace

// A top byte of 0 is already plain RGB and is returned as is. 0xFF means a system colour indexed
// by the low byte. Other top bytes: clNone becomes white and clDefault resolves as clWindow. For
// example, clDefault gives the palette's Base colour, or 0xFFFFFF from the table without an
// application. Any other value just loses its top byte.
int32_t ColorToRGB(TColor c) {
    if (uint32_t(c) & 0xFF000000u) {
        if ((uint32_t(c) & 0xFF000000u) == 0xFF000000u) {
            int idx = int(c & 0xFF);
            QPalette::ColorGroup g;
            QPalette::ColorRole r;
            if (qApp && paletteRole(idx, g, r)) return fromQColor(QGuiApplication::palette().color(g, r));
            return TColor(classicSystemRGB(idx));
        }
        if (c == clNone) return clWhite;
        if (c == clDefault) return ColorToRGB(clWindow);
        return c & 0xFFFFFF;
    }
    return c;
}

namespace {
// Clamps a 64-bit result to the int range, so moving an edge near INT_MAX stops at INT_MAX.
int sat(long long v) { return int(std::clamp<long long>(v, INT_MIN, INT_MAX)); }
}  // namespace

// Inverted rectangles (Right < Left) count as empty too.
bool IsRectEmpty(const TRect& r) { return r.Width() <= 0 || r.Height() <= 0; }
void InflateRect(TRect& r, int dx, int dy) {
    r = TRect{sat((long long)r.Left - dx), sat((long long)r.Top - dy), sat((long long)r.Right + dx),
              sat((long long)r.Bottom + dy)};
}
void OffsetRect(TRect& r, int dx, int dy) {
    r = TRect{sat((long long)r.Left + dx), sat((long long)r.Top + dy), sat((long long)r.Right + dx),
              sat((long long)r.Bottom + dy)};
}
// Right and bottom edges are excluded: (10,5) is not in {0,0,10,10}.
bool PtInRect(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }
// Example: {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that only touch give an empty
// result, so the answer is false with all zeros.
bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    if (IsRectEmpty(r)) {
        out = TRect{};
        return false;
    }
    out = r;
    return true;
}
// An empty input is ignored. When both are empty, out takes b and is then zeroed, and the answer
// is false.
bool UnionRect(TRect& out, const TRect& a, const TRect& b) {
    if (IsRectEmpty(a)) out = b;
    else if (IsRectEmpty(b)) out = a;
    else
        out = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                    std::max(a.Bottom, b.Bottom)};
    if (IsRectEmpty(out)) {
        out = TRect{};
        return false;
    }
    return true;
}
// The product is formed in 64 bits, so 100000 × 100000 / 10 does not overflow.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const long long p = (long long)number * numerator;
    long long q = p / denominator;
    const long long r = p % denominator;
    // Rounds half away from zero. MulDiv(5,1,2): q=2, r=1, 2 ≥ 2, so the answer is 3.
    // MulDiv(-5,1,2): q=-2, r=-1, the signs differ, so the answer is -3.
    if (2 * std::llabs(r) >= std::llabs((long long)denominator)) q += ((p < 0) != (denominator < 0)) ? -1 : 1;
    if (q > INT_MAX || q < INT_MIN) return -1;
    return int(q);
}

// System colours skip the palette and take the classic table. Every other value goes through
// ColorToRGB.
int32_t UnstyledColorToRGB(TColor c) {
    if ((uint32_t(c) & 0xFF000000u) == 0xFF000000u) return TColor(classicSystemRGB(int(c & 0xFF)));
    return ColorToRGB(c);
}

// System and special colours are resolved first. Red sits in the low byte.
QColor toQColor(TColor c) {
    int32_t v = ColorToRGB(c);
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}
TColor fromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// Unnamed values print as 8 hex digits: RGB(1,2,3) = 0x030201 gives "$00030201".
String ColorToString(TColor c) {
    for (auto& n : kNames)
        if (n.c == c) return n.name;
    char buf[16];
    snprintf(buf, sizeof buf, "$%08X", uint32_t(c));
    return buf;
}

// Surrounding blanks are trimmed. A leading '$' means hex. Otherwise strtoll with base 0 accepts
// decimal, "0x" hex and leading-0 octal. The whole text must be used, and a lone "$" or an empty
// string throws. The parsed value is cut to 32 bits.
TColor StringToColor(const String& s) {
    String t = Trim(s);
    for (auto& n : kNames)
        if (SameText(t, n.name)) return n.c;
    if (!t.empty()) {
        char* e = nullptr;
        long long v = (t[0] == '$') ? strtoll(t.c_str() + 1, &e, 16) : strtoll(t.c_str(), &e, 0);
        if (e && !*e && t != "$") return TColor(uint32_t(v));
    }
    throw EConvertError("'" + s + "' is not a valid colour");
}

// ---- TFont

const TEnumInfo FontStyleInfo{"TFontStyle", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}};
// Names follow the order of TFontPitch.
static const TEnumInfo FontPitchInfo{"TFontPitch", {"fpDefault", "fpVariable", "fpFixed"}};

// Binds each property name to its getter and setter. Pitch and Style go through the enum infos,
// whose names follow the enum order.
IMPLEMENT_CLASS(TFont, TPersistent) {
    r.Integer("Charset", &TFont::Charset, &TFont::SetCharset);
    r.Integer("Color", &TFont::Color, &TFont::SetColor);
    r.Integer("Height", &TFont::Height, &TFont::SetHeight);
    r.Str("Name", &TFont::Name, &TFont::SetName);
    r.Enum("Pitch", FontPitchInfo, &TFont::Pitch, &TFont::SetPitch);
    r.Integer("Size", &TFont::Size, &TFont::SetSize);
    r.Set("Style", FontStyleInfo, &TFont::Style, &TFont::SetStyle);
}

// Starts from the application font's family and point size. pointSize() is not positive for a font
// set in pixels, and 9 is used then. Without an application, fixed defaults apply. FDefault stays
// true until a setter changes a value.
TFont::TFont() {
    if (qApp) {
        QFont f = QApplication::font();
        // Many fonts are made (one or two per element of a page): the family
        // is converted again only when the application's font changed.
        thread_local QString lastFamily;
        thread_local String lastName;
        const QString family = f.family();
        // isNull makes the first call on a thread convert the family even when it equals the empty
        // cache.
        if (family != lastFamily || lastFamily.isNull()) {
            lastName = fromQ(family);
            lastFamily = family;
        }
        FName = lastName;
        FSize = f.pointSize() > 0 ? f.pointSize() : 9;
    } else {
        FName = "DejaVu Sans";
        FSize = 9;
    }
}
// Takes Source's values without Changed, so no OnChange fires, but the font counts as not default.
TFont::TFont(TLike, const TFont& Source) : FDefault(false) { CopyValues(Source); }
// OnChange and FDefault are not copied, so each font keeps its own handler.
void TFont::CopyValues(const TFont& Source) {
    FName = Source.FName;
    FSize = Source.FSize;
    FColor = Source.FColor;
    FStyle = Source.FStyle;
    FPitch = Source.FPitch;
    FCharset = Source.FCharset;
    FPixelHeight = Source.FPixelHeight;
}
// Every effective change clears FDefault before OnChange fires.
void TFont::Changed() {
    FDefault = false;
    fire(OnChange, this);
}
void TFont::SetName(const String& v) {
    if (v != FName) {
        FName = v;
        Changed();
    }
}
// A negative size is a pixel height and goes to SetHeight, while 0 is ignored. Setting the current
// size still clears a pixel height: after SetHeight(-16), SetSize(12) with FSize 12 sets
// FPixelHeight back to 0.
void TFont::SetSize(int v) {
    if (v < 0) {
        SetHeight(v);
        return;
    }
    if (v > 0 && (v != FSize || FPixelHeight)) {
        FSize = v;
        FPixelHeight = 0;
        Changed();
    }
}
// Larger point sizes are kept at this one, so that the pixel height made
// from a size fits an int at any resolution.
constexpr int64_t kMaxPointSize = 100000;

// Logical DPI rounded to the nearest integer. 96 is used without an application or a screen.
static int screenDpi() {
    if (qApp)
        if (QScreen* s = QGuiApplication::primaryScreen()) return int(s->logicalDotsPerInchY() + 0.5);
    return 96;
}
// Without a pixel height, points become a negative character height rounded half up. At 96 dpi,
// size 9 gives (864+36)/72 = 12, so the answer is -12.
int TFont::Height() const { return FPixelHeight ? FPixelHeight : -(FSize * screenDpi() + 36) / 72; }
// The pixel height is kept as given: sizes of HTML text fall between whole points.
void TFont::SetHeight(int v) {
    if (v == 0 || v == FPixelHeight) return;
    // In 64 bits: a page's nested relative sizes can ask for any height.
    const int64_t px = v < 0 ? -int64_t(v) : int64_t(v);
    const int64_t size = (px * 72 + screenDpi() / 2) / screenDpi();
    FSize = int(std::clamp<int64_t>(size, 1, kMaxPointSize));
    FPixelHeight = v;
    Changed();
}
void TFont::SetColor(TColor v) {
    if (v != FColor) {
        FColor = v;
        Changed();
    }
}
void TFont::SetStyle(TFontStyles v) {
    if (v != FStyle) {
        FStyle = v;
        Changed();
    }
}
void TFont::SetPitch(TFontPitch v) {
    if (v != FPitch) {
        FPitch = v;
        Changed();
    }
}
// FDefault and OnChange are not compared.
bool TFont::SameAs(const TFont& Other) const {
    return FSize == Other.FSize && FPixelHeight == Other.FPixelHeight && FColor == Other.FColor &&
           FStyle == Other.FStyle && FPitch == Other.FPitch && FCharset == Other.FCharset && FName == Other.FName;
}

// Changed runs even when the values were already equal, so OnChange fires and FDefault becomes
// false.
void TFont::Assign(TPersistent* Source) {
    if (auto* f = dynamic_cast<TFont*>(Source)) {
        CopyValues(*f);
        Changed();
        return;
    }
    TPersistent::Assign(Source);
}

// A negative pixel height sets Qt's pixel size, capped at 10000. A positive one falls back to the
// point size. Only fpFixed sets fixed pitch.
QFont toQFont(const TFont& f) {
    QFont q(toQ(f.Name()));
    if (f.PixelHeight() < 0) q.setPixelSize(std::min(-f.PixelHeight(), 10000));
    else q.setPointSize(f.Size() > 0 ? f.Size() : 9);
    q.setBold(f.Style() & fsSet(fsBold));
    q.setItalic(f.Style() & fsSet(fsItalic));
    q.setUnderline(f.Style() & fsSet(fsUnderline));
    q.setStrikeOut(f.Style() & fsSet(fsStrikeOut));
    if (f.Pitch() == fpFixed) q.setFixedPitch(true);
    return q;
}

// Fonts sized in pixels (pointSize -1) leave the size alone. Colour, pitch and charset are
// untouched. Each setter fires OnChange only if its value differs.
void fromQFont(TFont& f, const QFont& q) {
    f.SetName(fromQ(q.family()));
    if (q.pointSize() > 0) f.SetSize(q.pointSize());
    TFontStyles s = 0;
    if (q.bold()) s |= fsSet(fsBold);
    if (q.italic()) s |= fsSet(fsItalic);
    if (q.underline()) s |= fsSet(fsUnderline);
    if (q.strikeOut()) s |= fsSet(fsStrikeOut);
    f.SetStyle(s);
}

// ---- pens, brushes, canvas

const TEnumInfo PenStyleInfo{"TPenStyle",
                             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"}};
const TEnumInfo BrushStyleInfo{
    "TBrushStyle",
    {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"}};

IMPLEMENT_CLASS(TPen, TPersistent) {
    r.Integer("Color", &TPen::Color, &TPen::SetColor);
    r.Enum("Style", PenStyleInfo, &TPen::Style, &TPen::SetStyle);
    r.Integer("Width", &TPen::Width, &TPen::SetWidth);
}
// Copies the fields directly and fires a single OnChange.
void TPen::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TPen*>(Source)) {
        FColor = p->FColor;
        FWidth = p->FWidth;
        FStyle = p->FStyle;
        fire(OnChange, this);
        return;
    }
    TPersistent::Assign(Source);
}

IMPLEMENT_CLASS(TBrush, TPersistent) {
    r.Integer("Color", &TBrush::Color, &TBrush::SetColor);
    r.Enum("Style", BrushStyleInfo, &TBrush::Style, &TBrush::SetStyle);
}
// Giving a clear brush a colour makes it solid.
void TBrush::SetColor(TColor v) {
    FColor = v;
    if (FStyle == bsClear) FStyle = bsSolid;  // as the framework does
    fire(OnChange, this);
}
void TBrush::Assign(TPersistent* Source) {
    if (auto* b = dynamic_cast<TBrush*>(Source)) {
        FColor = b->FColor;
        FStyle = b->FStyle;
        fire(OnChange, this);
        return;
    }
    TPersistent::Assign(Source);
}

// The canvas lives in Canvas.cpp, bitmaps in Bitmap.cpp.

IMPLEMENT_CLASS(TPicture, TPersistent) {}

TPicture::TPicture() = default;
TPicture::~TPicture() { delete FGraphic; }
// g is not kept: it is assigned into the picture's own bitmap, made if needed. The file name is
// dropped because the content no longer comes from that file. A null g clears the picture.
void TPicture::SetGraphic(TGraphic* g) {
    if (!g) {
        Clear();
        return;
    }
    Bitmap()->Assign(g);
    FFileName.clear();
    fire(OnChange, this);
}
// Graphic() stays nullptr until this makes the bitmap.
TBitmap* TPicture::Bitmap() {
    if (!FGraphic) FGraphic = new TBitmap;
    return FGraphic;
}
// The bitmap is made even when loading fails. On failure, the file name and OnChange are left
// alone.
bool TPicture::LoadFromFile(const String& path) {
    if (!Bitmap()->LoadFromFile(path)) return false;
    FFileName = path;
    fire(OnChange, this);
    return true;
}
// False when there is no graphic.
bool TPicture::SaveToFile(const String& path) const { return FGraphic && FGraphic->SaveToFile(path); }
// When p has no graphic, Clear fires OnChange, and the file name is then set and OnChange fires a
// second time.
void TPicture::Assign(TPersistent* Source) {
    if (!Source) {
        Clear();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(Source)) {
        if (p->FGraphic) Bitmap()->Assign(p->FGraphic);
        else Clear();
        FFileName = p->FFileName;
        fire(OnChange, this);
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(Source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(Source);
}
// Also used for null sources, so OnChange fires even when nothing was held.
void TPicture::Clear() {
    delete FGraphic;
    FGraphic = nullptr;
    FFileName.clear();
    fire(OnChange, this);
}
