/*
 * Builds measured fonts for HTML text and keeps them in a process-wide cache, keyed by lower-cased
 * face name and then by pixel height, style and charset. GetFontLike finds a font or measures a
 * new one on a screen device context and caches the shared font. It then hands back a caller-owned
 * copy that carries the request's colour, background and letter spacing in pixels. TProperties
 * feeds it through FillFontInfo and MakeFontSizes and keeps that copy, with its em and ex sizes,
 * until DropFont. The remaining functions turn CSS and HTML sizes into points through the
 * rescalable FontSizeSteps table, and resolve CSS family lists to installed faces.
 */
#include "html/text/Fonts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "platform/framework/DeviceContext.h"

using namespace htmltext;

IMPLEMENT_CLASS(ThtFont, TFont) {}

ThtFont::ThtFont() { SetCharset(DEFAULT_CHARSET); }

// The TFont part is copied through its TLike constructor first, and the added fields after it.
ThtFont::ThtFont(TLike, const ThtFont& Source) : TFont(TLike{}, Source) { CopyAddedFields(Source); }

void ThtFont::CopyAddedFields(const ThtFont& Source) {
    bgColor = Source.bgColor;
    tmHeight = Source.tmHeight;
    tmDescent = Source.tmDescent;
    tmExternalLeading = Source.tmExternalLeading;
    tmAveCharWidth = Source.tmAveCharWidth;
    tmMaxCharWidth = Source.tmMaxCharWidth;
    tmCharset = Source.tmCharset;
    CharExtra = Source.CharExtra;
    EmSize = Source.EmSize;
    ExSize = Source.ExSize;
}

// Only a ThtFont source gives up its added fields; any other TPersistent changes just the TFont
// part, and the metrics, sizes and spacing keep their old values.
void ThtFont::Assign(TPersistent* Source) {
    if (auto* f = dynamic_cast<ThtFont*>(Source)) CopyAddedFields(*f);
    TFont::Assign(Source);
}

// The tm fields, EmSize, ExSize and CharExtra keep whatever they held before.
void ThtFont::Assign(const ThtFontInfo& Info) {
    SetName(toUtf8(Info.iName));
    SetHeight(FontHeightOfSize(Info.iSize));
    SetStyle(Info.iStyle);
    bgColor = Info.ibgColor;
    SetColor(Info.iColor);
    SetCharset(Info.iCharSet);
}

void ThtFont::AssignToCanvas(TCanvas* Canvas) const {
    if (!Canvas) return;
    // Layout assigns the font of every piece of text it measures, mostly the
    // one its measuring canvas has already; a canvas that draws takes it
    // again, which also gives the device the font's colour again.
    const TFont& current = *Canvas->Font();
    // A canvas with no handle whose current font is not the default and matches this one is left
    // as it is.
    if (Canvas->HandleAllocated() || current.IsDefault() || !current.SameAs(*this))
        Canvas->SetFont(const_cast<ThtFont*>(this));
    // Letter spacing is set on every call that has a device context, even when the font itself was
    // not set again.
    if (TDeviceContext* dc = Canvas->Handle()) dc->SetTextCharacterExtra(CharExtra);
}

// Rounds half to even: at 96 ppi, 12 pt gives 96 × 12 / 72 = 16, so -16, and 9.375 pt gives 12.5,
// which rounds to 12, so -12.
int FontHeightOfSize(double Points) { return -clampToInt32(double(roundEven(ScreenPixelsPerInch() * Points / 72))); }

// ---- the cache ----------------------------------------------------------

void ThtFontCache::AddEntry(const std::u16string& Key, std::shared_ptr<ThtFont> F, int KeyHeight, int KeyCharset) {
    // The insertion below can shift the pairs of FFontsByName, which would leave the remembered
    // pointer to an inner vector dangling.
    FLastEntries = nullptr;
    // FFontsByName stays sorted by key, so binary search finds the name, and inserting at the
    // lower bound keeps that order.
    auto it = std::lower_bound(FFontsByName.begin(), FFontsByName.end(), Key,
                               [](const auto& e, const std::u16string& k) { return e.first < k; });
    if (it == FFontsByName.end() || it->first != Key) it = FFontsByName.insert(it, {Key, {}});
    // A duplicate height and charset is appended rather than replaced, and FindFont answers the
    // first one added.
    it->second.push_back(Entry{KeyHeight, KeyCharset, std::move(F)});
}

void ThtFontCache::AddFont(std::shared_ptr<ThtFont> F) {
    if (!F) return;
    // The key is read before the font is moved into the call: the order in
    // which arguments are evaluated is not fixed.
    const int cs = F->Charset(), height = F->Height();
    // The entry is keyed by the font's current height, so it matches requests whose size gives
    // that same pixel height.
    std::u16string key = lower(fromUtf8(F->Name()));
    AddEntry(key, std::move(F), height, cs);
}

// A font cached under both the requested and the delivered charset counts twice.
size_t ThtFontCache::Count() const {
    size_t n = 0;
    for (const auto& e : FFontsByName) n += e.second.size();
    return n;
}

// When the name spelt exactly as last time is asked again, the sorted search is skipped; a name
// that is not found leaves the remembered entries unchanged.
ThtFont* ThtFontCache::FindFont(const ThtFontInfo& Info) const {
    if (!FLastEntries || Info.iName != FLastName) {
        const std::u16string key = lower(Info.iName);
        auto it = std::lower_bound(FFontsByName.begin(), FFontsByName.end(), key,
                                   [](const auto& e, const std::u16string& k) { return e.first < k; });
        if (it == FFontsByName.end() || it->first != key) return nullptr;
        FLastName = Info.iName;
        FLastEntries = &it->second;
    }
    // Sizes that round to the same pixel height share a font: at 96 ppi, 9 pt and 9.3 pt both give
    // -12.
    const int height = FontHeightOfSize(Info.iSize);
    for (const Entry& e : *FLastEntries)
        if (e.KeyHeight == height && e.Font->Style() == Info.iStyle && e.KeyCharset == Info.iCharSet)
            return e.Font.get();
    return nullptr;
}

// On a miss, the new font is measured, cached as a shared font and copied. Font is not const
// because the letter-spacing text in it is rewritten as pixels.
std::unique_ptr<ThtFont> ThtFontCache::GetFontLike(ThtFontInfo& Font) {
    ThtFont* found = FindFont(Font);
    if (!found) {
        auto f = std::make_shared<ThtFont>();
        f->SetName(toUtf8(Font.iName));
        f->SetHeight(FontHeightOfSize(Font.iSize));
        f->SetStyle(Font.iStyle);
        const int requested = Font.iCharSet;
        // Measured under the default charset first: a symbol face answers
        // with its own charset whatever was asked.
        f->SetCharset(DEFAULT_CHARSET);
        std::unique_ptr<TDeviceContext> dc = GetScreenDC();
        TTextMetric tm;
        if (dc) {
            dc->SelectFont(LogFontOf(*f));
            tm = dc->GetTextMetrics();
        }
        // A request for any charset made on a face that measured as SYMBOL_CHARSET keeps the
        // symbol charset.
        f->SetCharset(tm.CharSet == SYMBOL_CHARSET ? SYMBOL_CHARSET : requested);
        // The second measurement is taken only when the charset differs from the default that was
        // already measured.
        if (dc && f->Charset() != DEFAULT_CHARSET) {
            dc->SelectFont(LogFontOf(*f));
            tm = dc->GetTextMetrics();
        }
        // EmSize is the cell height less internal leading, and ExSize is half of it in integer
        // division: an em of 13 gives an ex of 6.
        f->EmSize = tm.Height - tm.InternalLeading;
        f->ExSize = f->EmSize / 2;
        f->tmHeight = tm.Height;
        f->tmDescent = tm.Descent;
        f->tmExternalLeading = tm.ExternalLeading;
        f->tmMaxCharWidth = tm.MaxCharWidth;
        f->tmAveCharWidth = tm.AveCharWidth;
        f->tmCharset = tm.CharSet;
        found = f.get();
        // Cached under the requested charset, and under the delivered one when
        // a symbol face changed it, so repeated requests reuse this font.
        const int height = FontHeightOfSize(Font.iSize);
        const std::u16string key = lower(Font.iName);
        // Both entries hold the same shared font object.
        AddEntry(key, f, height, requested);
        if (f->Charset() != requested) AddEntry(key, f, height, f->Charset());
    }
    // The caller gets a copy, so colour and spacing set on it never reach the cached font.
    auto r = std::make_unique<ThtFont>(TFont::TLike{}, *found);
    r->bgColor = Font.ibgColor;
    r->SetColor(Font.iColor);
    // A number is taken as pixels. Text other than "normal" goes through LengthFromUnitTable with
    // the em size as both EmSize and Base, so "0.1em" at an em of 16 gives 1.6, rounded to 2. A
    // unitless number gives 0. Any other value leaves the copied CharExtra.
    if (VarIsOrdinal(Font.iCharExtra)) {
        r->CharExtra = int32_t(VarInt(Font.iCharExtra));
    } else if (VarIsStr(Font.iCharExtra) && VarStr(Font.iCharExtra) != u"normal") {
        r->CharExtra = clampToInt32(
            double(roundEven(LengthFromUnitTable(VarStr(Font.iCharExtra), false, 0, r->EmSize, r->EmSize))));
        // Writing the pixels back makes the next request with this description take the number
        // branch.
        Font.iCharExtra = int64_t(r->CharExtra);
    }
    return r;
}

// The function-local static is constructed on the first call.
ThtFontCache& GlobalFontCache() {
    static ThtFontCache cache;
    return cache;
}

// ---- sizes ---------------------------------------------------------------

std::array<double, 8> FontSizeSteps{0, 8, 10, 12, 14, 18, 24, 36};
std::array<double, 8> PreFontSizeSteps{0, 7, 8, 10, 12, 15, 20, 30};

// Index 3 becomes the default size and index 0 is never written: a default of 10 gives about 6.67,
// 8.33, 10, 11.67, 15, 20 and 30.
void SetGlobalFontSizes(double DefaultPointSize) {
    static const double Base[8] = {0, 8, 10, 12, 14, 18, 24, 36};
    static const double PreBase[8] = {0, 7, 8, 10, 12, 15, 20, 30};
    for (int k = 1; k <= 7; ++k) {
        FontSizeSteps[size_t(k)] = DefaultPointSize * Base[k] / 12;
        PreFontSizeSteps[size_t(k)] = DefaultPointSize * PreBase[k] / 12;
    }
}

// Walks from step 4 toward Size until it passes Size or reaches step 1 or step 7, then keeps
// whichever neighbour is nearer, the later one on a tie. A target step outside 1..7 shifts b along
// with it, so the step ratio still applies. With the default steps, Size 13 settles on step 3, and
// "larger" gives 13 × 14 / 12 ≈ 15.17. Size 8 stepping down gives 8 × 8 / 10 = 6.4.
double StepFontSize(int Step, double Size) {
    const auto& s = FontSizeSteps;
    int b = 4;
    double d = Size - s[4];
    while (d != 0 && b > 1 && b < 7) {
        if (d < 0) {
            --b;
            const double d2 = Size - s[size_t(b)];
            if (d2 >= 0) {
                if (std::fabs(d2) > std::fabs(d)) ++b;
                break;
            }
            d = d2;
        } else {
            ++b;
            const double d2 = Size - s[size_t(b)];
            if (d2 <= 0) {
                if (std::fabs(d2) > std::fabs(d)) --b;
                break;
            }
            d = d2;
        }
    }
    int a = b + Step;
    if (a < 1) {
        b += 1 - a;
        a = 1;
    }
    if (a > 7) {
        b -= a - 7;
        a = 7;
    }
    // Steps of a zero default size are all 0: the size stays as it is.
    if (a == b || s[size_t(b)] == 0) return Size;
    return Size * s[size_t(a)] / s[size_t(b)];
}

// Lengths come out in points: a bare number counts as pixels, so 16 at 96 ppi is 12 pt, and em, ex
// and % scale ParentSize. An unknown unit answers Default. In quirks mode each keyword up to
// x-large moves up one step, so "medium" answers step 4 instead of step 3. xx-small and x-small
// answer the same step.
double FontSizeToPoints(std::u16string_view Str, bool QuirksMode, double ParentSize, double Default) {
    double n;
    std::u16string unit;
    const double ppi = ScreenPixelsPerInch();
    if (SplitNumberAndUnit(Str, n, unit)) {
        if (unit.empty() || unit == u"px") return n * 72 / ppi;
        if (unit == u"in") return n * 72;
        if (unit == u"cm") return n * 72 * 0.3937007874015748;
        if (unit == u"mm") return n * 72 * 0.03937007874015748;
        if (unit == u"pt") return n;
        if (unit == u"pc") return n * 12;
        if (unit == u"em") return n * ParentSize;
        if (unit == u"ex") return n * ParentSize * 0.5;
        if (unit == u"%") return n * ParentSize * 0.01;
        return Default;
    }
    const size_t q = QuirksMode ? 1 : 0;
    if (Str == u"smaller") return StepFontSize(-1, ParentSize);
    if (Str == u"larger") return StepFontSize(+1, ParentSize);
    if (Str == u"xx-small" || Str == u"x-small") return FontSizeSteps[1 + q];
    if (Str == u"small") return FontSizeSteps[2 + q];
    if (Str == u"medium") return FontSizeSteps[3 + q];
    if (Str == u"large") return FontSizeSteps[4 + q];
    if (Str == u"x-large") return FontSizeSteps[5 + q];
    if (Str == u"xx-large") return FontSizeSteps[6];
    if (Str == u"xxx-large") return FontSizeSteps[7];
    return Default;
}

// Answers pixels at 96 per inch: "2pt" gives about 2.67, "em" and "ex" scale EmSize, and "%"
// scales Base. Units are matched without regard to case. A unitless number scales Base only when
// Relative is set, and otherwise answers Default.
double LengthFromUnitTable(std::u16string_view Str, bool Relative, double Default, double EmSize, double Base) {
    struct UnitInfo {
        const char16_t* Name;
        double Factor;
        bool IsAbsolute;
    };
    static const UnitInfo LengthUnitTable[] = {
        {u"", 1, true},   {u"em", 1, false}, {u"ex", 0.5, false}, {u"%", 0.01, false},      {u"pt", 96.0 / 72, true},
        {u"px", 1, true}, {u"pc", 16, true}, {u"in", 96, true},   {u"cm", 96 / 2.54, true}, {u"mm", 9.6 / 2.54, true},
    };
    double n;
    std::u16string unit;
    if (!SplitNumberAndUnit(Str, n, unit)) return Default;
    if (unit.empty()) return Relative ? n * Base : Default;
    unit = lower(unit);
    // Row 0 is skipped because a unitless number has already been handled above.
    for (size_t i = 1; i < sizeof LengthUnitTable / sizeof LengthUnitTable[0]; ++i) {
        const UnitInfo& u = LengthUnitTable[i];
        if (unit != u.Name) continue;
        if (u.IsAbsolute) return n * u.Factor;
        if (unit == u"%") return n * 0.01 * Base;
        return n * u.Factor * EmSize;
    }
    return Default;
}

// ---- faces ---------------------------------------------------------------

namespace {

struct FaceMap {
    const char16_t* From;
    const char16_t* To;
};

// CSS generic families to the faces documents expect.
const FaceMap GenericFamilies[] = {
    {u"serif", u"Times New Roman"},      {u"monospace", u"Courier New"}, {u"sans-serif", u"Arial"},
    {u"cursive", u"Lucida Handwriting"}, {u"Helvetica", u"Arial"},
};

// Faces documents name that this platform does not ship, and the installed
// faces that stand for them (metric-compatible first).
const FaceMap StandInFaces[] = {
    {u"Times New Roman", u"Liberation Serif"},
    {u"Times New Roman", u"DejaVu Serif"},
    {u"Arial", u"Liberation Sans"},
    {u"Arial", u"DejaVu Sans"},
    {u"Courier New", u"Liberation Mono"},
    {u"Courier New", u"DejaVu Sans Mono"},
    {u"Tahoma", u"DejaVu Sans"},
    {u"Verdana", u"DejaVu Sans"},
    {u"Segoe UI", u"DejaVu Sans"},
};

// The installed family of that name as the system spells it, or empty.
std::u16string installedFace(const std::u16string& name) {
    // The families in UTF-16, converted once, in the order the system sorts them.
    static const std::vector<std::u16string> families = [] {
        // The binary search below needs the system's order to agree with compareNoCase.
        std::vector<std::u16string> out;
        for (const String& f : InstalledFontFamilies()) out.push_back(fromUtf8(f));
        return out;
    }();
    auto it =
        std::lower_bound(families.begin(), families.end(), name,
                         [](const std::u16string& a, const std::u16string& b) { return compareNoCase(a, b) < 0; });
    // The answer is spelt as the system spells it, so "arial" comes back as "Arial" when that
    // family is installed.
    if (it != families.end() && equalsNoCase(*it, name)) return *it;
    return {};
}

std::u16string findInstalledFontUncached(std::u16string_view FamilyList);
std::u16string cachedInstalledFont(std::u16string_view FamilyList);

}  // namespace

std::u16string FindInstalledFont(std::u16string_view FamilyList) {
    // Every element asks for its font family list, and pages name few: the
    // answer is kept per list, and the last one asked for is at hand without
    // a look-up (the answers never change in a run).
    thread_local std::u16string lastList, lastFace;
    thread_local bool haveLast = false;
    // The cache is per thread, so the same list asked again on one thread returns the same face
    // without locking.
    if (haveLast && FamilyList == lastList) return lastFace;
    std::u16string answer = cachedInstalledFont(FamilyList);
    lastList = FamilyList;
    lastFace = answer;
    haveLast = true;
    return answer;
}

namespace {

// The lock is released during the slow look-up, so two threads may resolve the same list at once;
// emplace keeps the answer stored first.
std::u16string cachedInstalledFont(std::u16string_view FamilyList) {
    static std::mutex lock;
    static std::unordered_map<std::u16string, std::u16string> answers;
    std::u16string key(FamilyList);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto found = answers.find(key); found != answers.end()) return found->second;
    }
    std::u16string face = findInstalledFontUncached(FamilyList);
    std::lock_guard<std::mutex> guard(lock);
    if (answers.size() >= 4096) answers.clear();  // a hostile page of endless names stays bounded
    answers.emplace(std::move(key), face);
    return face;
}

std::u16string findInstalledFontUncached(std::u16string_view FamilyList) {
    std::u16string rest(FamilyList);
    while (!rest.empty()) {
        const size_t comma = rest.find(u',');
        std::u16string name = trim(rest.substr(0, comma));
        rest = comma == std::u16string::npos ? std::u16string() : rest.substr(comma + 1);
        for (const auto& g : GenericFamilies)
            if (equalsNoCase(name, g.From)) {
                name = g.To;
                break;
            }
        if (name.size() >= 2 && (name[0] == u'\'' || name[0] == u'"') && name.back() == name[0])
            name = name.substr(1, name.size() - 2);
        if (name.empty()) continue;
        std::u16string face = installedFace(name);
        for (const auto& s : StandInFaces)
            if (face.empty() && equalsNoCase(name, s.From)) face = installedFace(s.To);
        if (!face.empty()) return face;
    }
    return {};
}

}  // namespace

// ---- the fonts of a property set -----------------------------------------

void TProperties::FillFontInfo(ThtFontInfo& Info) const {
    // A weight counts as bold when its text contains "bold", "bolder" included, or when its number
    // is 600 or more. Underline wins over line-through. An empty family answer falls back to
    // DefFontname.
    Info.ibgColor = FontBG;
    Info.iColor = TColor(VarToInt(Props[Color], 0));
    TFontStyles style = 0;
    const ThtVariant& weight = Props[FontWeight];
    if ((VarIsStr(weight) && VarStr(weight).find(u"bold") != std::u16string::npos) || VarToInt(weight, 0) >= 600)
        style |= fsSet(fsBold);
    if (VarIsText(Props[FontStyle], u"italic") || VarIsText(Props[FontStyle], u"oblique")) style |= fsSet(fsItalic);
    if (VarIsText(Props[TextDecoration], u"underline")) style |= fsSet(fsUnderline);
    else if (VarIsText(Props[TextDecoration], u"line-through")) style |= fsSet(fsStrikeOut);
    Info.iStyle = style;
    Info.iSize = VarToDouble(Props[FontSize], 0);
    Info.iCharSet = CharSet();
    Info.iCharExtra = Props[LetterSpacing];
    Info.iName = FindInstalledFont(VarToText(Props[FontFamily]));
    if (Info.iName.empty()) Info.iName = DefFontname;
}

// The font is made once and kept until DropFont resets it, after which the next call makes and
// measures it again.
void TProperties::MakeFontSizes() {
    if (TheFont) return;
    ThtFontInfo info;
    FillFontInfo(info);
    TheFont = GlobalFontCache().GetFontLike(info);
    FEmSize = TheFont->EmSize;
    FExSize = TheFont->ExSize;
}

std::unique_ptr<ThtFont> TProperties::GetFont() {
    MakeFontSizes();
    auto copy = std::make_unique<ThtFont>();
    // TheFont is a ThtFont, so Assign copies its metrics, sizes and spacing too.
    copy->Assign(TheFont.get());
    return copy;
}

void TProperties::GetFontInfo(TFontInfoArray& AFI) const {
    // A null FIArray leaves AFI untouched.
    if (FIArray) AFI.Assign(*FIArray);
}

void TProperties::DropFont() { TheFont.reset(); }
