/*
 * Collects selected text through a small family of collectors that share Buffer, BufferLeng and
 * Leng. The base class only counts units, TSelTextBuf copies them into a fixed buffer,
 * TSelTextString grows a string, and TClipBuffer owns its buffer and passes the text to a sink.
 * Callers feed text through AddText or AddTextCR and call Terminate last. Link targets take
 * identities from one counter, and SetLast pushes a link's last index back over the trailing font
 * runs of that link. Image map areas are built from AREA attributes, and GetURL tests them against
 * a point in the order they were added.
 */
#include "html/layout/Selection.h"

#include <algorithm>
#include <cmath>

#include "html/layout/AttributeList.h"
#include "html/layout/FontRuns.h"
#include "html/layout/ModelTypes.h"
#include "html/text/HtmlText.h"
#include "html/text/Properties.h"

using namespace htmltext;

// ---- collectors

void TSelTextCount::AddText(const char16_t* P, int32_t Size) {
    // Placeholders are skipped but forced breaks are counted, so the count matches the Leng that
    // TSelTextString reaches; for example "a", FmCtl, "b" with Size 3 adds 2.
    for (int32_t i = 0; i < Size; ++i)
        if (P[i] != FmCtl && P[i] != ImgPan) ++Leng;
}

void TSelTextCount::AddTextCR(const char16_t* P, int32_t Size) {
    // Both calls go through the virtual AddText, so each collector filters and stores the line end
    // the same way it handles its own text.
    AddText(P, Size);
    AddText(u"\r\n", 2);
}

int32_t TSelTextCount::Terminate() { return Leng; }

// A null buffer or a size below 1 leaves Buffer null and BufferLeng 0, so AddText stores nothing
// (Leng < -1 never holds) and Terminate answers 0.
TSelTextBuf::TSelTextBuf(char16_t* ABuffer, int32_t Size) {
    // Without a unit for the terminator the buffer is refused.
    if (ABuffer && Size >= 1) {
        Buffer = ABuffer;
        BufferLeng = Size;
    }
}

void TSelTextBuf::AddText(const char16_t* P, int32_t Size) {
    // The loop stops once Leng reaches BufferLeng - 1, which keeps the last unit for Terminate's
    // 0; with BufferLeng 5 at most 4 units are stored and the rest of the input is dropped.
    for (int32_t i = 0; i < Size && Leng < BufferLeng - 1; ++i)
        if (P[i] != FmCtl && P[i] != ImgPan && P[i] != BrkCh) Buffer[Leng++] = P[i];
}

int32_t TSelTextBuf::Terminate() {
    if (!Buffer) return 0;
    // AddText keeps Leng at most BufferLeng - 1, so the 0 lands inside the buffer.
    Buffer[Leng] = 0;
    return Leng + 1;
}

void TSelTextString::AddText(const char16_t* P, int32_t Size) {
    // Runs without placeholders or breaks are taken whole.
    int32_t run = 0;
    for (int32_t i = 0; i < Size; ++i) {
        const char16_t c = P[i];
        if (c != FmCtl && c != ImgPan && c != BrkCh) continue;
        Text.append(P + run, size_t(i - run));
        Leng += i - run;
        // The next stretch starts after the skipped unit. For "ab", BrkCh, "c", this appends "ab"
        // (Leng 2), counts the break (Leng 3), then appends "c" at the end (Leng 4), giving Text
        // "abc".
        run = i + 1;
        if (c == BrkCh) ++Leng;
    }
    // This is the tail after the last skipped unit, which may be empty.
    Text.append(P + run, size_t(Size - run));
    Leng += Size - run;
}

// FOwned gets ALeng units, or 0 for a negative length. The base is first built as a refused buffer
// and is pointed at FOwned only when ALeng is at least 1.
TClipBuffer::TClipBuffer(int32_t ALeng, ThtClipboardSink Sink)
    : TSelTextBuf(nullptr, 0), FOwned(size_t(std::max(ALeng, 0))), FSink(std::move(Sink)) {
    if (ALeng >= 1) {
        Buffer = FOwned.data();
        BufferLeng = ALeng;
    }
}

int32_t TClipBuffer::Terminate() {
    // The base writes the 0 and answers Leng + 1, or 0 without a buffer; that value is returned
    // unchanged after the sink runs.
    const int32_t result = TSelTextBuf::Terminate();
    // Exactly the collected text: nothing of the buffer beyond it.
    if (Buffer && FSink) FSink(std::u16string_view(Buffer, size_t(Leng)));
    return result;
}

// ---- link targets

namespace {
int64_t gLinkIdentity = 10;
}  // namespace

// Post-increment, so the first call answers 10 and the next one 11.
int64_t NextLinkIdentity() { return gLinkIdentity++; }

void TUrlTarget::Assign(std::u16string_view AnUrl, std::u16string_view ATarget, const TAttributeList* L,
                        int32_t AStart) {
    URL = AnUrl;
    Target = ATarget;
    // Each call draws a fresh identity, so two assignments with the same URL still make two
    // distinct links.
    ID = NextLinkIdentity();
    utText.Start = AStart;
    Attr.clear();
    if (L)
        for (int i = 0; i < L->Count(); ++i) {
            const TAttribute* a = L->GetAttribute(i);
            // Attr is rebuilt from nothing; each attribute adds one line ending in CR LF, in list
            // order.
            Attr += a->WhichName + u"=" + a->Name + u"\r\n";
        }
}

void TUrlTarget::Assign(const TUrlTarget& UT) {
    // Returns early on self-assignment. Otherwise the identity is copied, so the copy matches the
    // same font runs in SetLast.
    if (&UT == this) return;
    URL = UT.URL;
    Target = UT.Target;
    ID = UT.ID;
    TabIndex = UT.TabIndex;
    Attr = UT.Attr;
    utText = UT.utText;
}

// ID goes back to 0, and Start and Last go back to -1 through a default TutText.
void TUrlTarget::Clear() {
    URL.clear();
    Target.clear();
    Attr.clear();
    ID = 0;
    TabIndex = 0;
    utText = TutText();
}

void TUrlTarget::SetLast(TFontList* List, int32_t ALast) {
    utText.Last = ALast;
    // Without a list, only this target's Last changes.
    if (!List) return;
    // The walk goes back from the end while a run's LinkId equals this ID. For runs with
    // identities 12, 14, 14 and ID 14, the last two runs get ALast and run 12 stops the walk.
    for (int i = List->Count() - 1; i >= 0; --i) {
        TFontObj* run = List->GetFont(i);
        if (run->LinkId() != ID) break;
        run->LinkTarget().utText.Last = ALast;
    }
}

// ---- image maps

std::vector<int32_t> ParseMapCoords(std::u16string_view Text) {
    std::vector<int32_t> coords;
    const std::u16string s = trim(Text);
    auto isSep = [](char16_t c) { return c == u',' || isBlank(c); };
    size_t i = 0;
    // Reading ends at MaxMapCoords numbers or at the end of the trimmed text.
    while (int(coords.size()) < MaxMapCoords && i < s.size()) {
        size_t end = i;
        while (end < s.size() && !isSep(s[end])) ++end;
        const std::u16string_view token(s.data() + i, end - i);
        // Only a leading comma can give an empty token, because later separators are skipped
        // below; it ends parsing with no numbers.
        if (token.empty()) break;
        const int64_t v = toIntDef(token, 0);
        // A token outside 32 bits becomes 0 instead of being truncated; 0 is also the default
        // handed to toIntDef.
        coords.push_back(v < INT32_MIN || v > INT32_MAX ? 0 : int32_t(v));
        i = end;
        while (i < s.size() && isSep(s[i])) ++i;
    }
    return coords;
}

void TMapItem::AddArea(const TAttributeList& Attrib) {
    auto area = std::make_unique<TMapArea>();
    for (int i = 0; i < Attrib.Count(); ++i) {
        const TAttribute* a = Attrib.GetAttribute(i);
        switch (a->Which) {
        case HrefSy: area->FHRef = a->Name; break;
        // Attributes are applied in order, so NOHREF clears an earlier HREF, but a later HREF sets
        // one again.
        case NoHrefSy: area->FHRef.clear(); break;
        case TargetSy: area->FTarget = a->Name; break;
        case TitleSy: area->FTitle = a->Name; break;
        case ShapeSy: {
            // Only the first four letters count after lowering, so "circle" and "polygon" match.
            // An unknown shape keeps the default Rect.
            const std::u16string head = lower(a->Name).substr(0, 4);
            if (head == u"circ") area->FShape = ThtMapShape::Circle;
            else if (head == u"poly") area->FShape = ThtMapShape::Poly;
            else if (head == u"rect") area->FShape = ThtMapShape::Rect;
            break;
        }
        case CoordsSy: area->FCoords = ParseMapCoords(a->Name); break;
        default: break;
        }
    }
    // Poly needs six numbers (three points), Circle three and Rect four. Dropping an area with
    // fewer keeps PtInArea's indexing within FCoords.
    const size_t needed = area->FShape == ThtMapShape::Rect ? 4 : area->FShape == ThtMapShape::Circle ? 3 : 6;
    if (area->FCoords.size() < needed) return;
    FAreas.Add(std::move(area));
}

bool TMapItem::GetURL(int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& URLTarg, std::u16string& ATitle) const {
    // URLTarg is cleared first, so a false answer leaves it empty; ATitle is written only on
    // success.
    URLTarg.reset();
    for (int i = 0; i < FAreas.Count(); ++i) {
        const TMapArea* a = FAreas.GetArea(i);
        if (!a->PtInArea(X, Y)) continue;
        // The first area that holds the point decides, also one without a reference.
        if (a->HRef().empty()) return false;
        // The new target gets only URL and Target; Assign is not called, so its ID stays 0.
        URLTarg = std::make_unique<TUrlTarget>();
        URLTarg->URL = a->HRef();
        URLTarg->Target = a->Target();
        ATitle = a->Title();
        return true;
    }
    return false;
}

bool TMapArea::PtInArea(int32_t X, int32_t Y) const {
    const std::vector<int32_t>& c = FCoords;
    switch (FShape) {
    case ThtMapShape::Rect: {
        // Both given corners are inside.
        const int64_t l = std::min(c[0], c[2]), r = std::max(c[0], c[2]);
        // The 64-bit values allow exact comparison against the 32-bit point.
        const int64_t t = std::min(c[1], c[3]), b = std::max(c[1], c[3]);
        return X >= l && X <= r && Y >= t && Y <= b;
    }
    case ThtMapShape::Circle: {
        // The ellipse inscribed in the box (x - r, y - r) to (x + r + 1,
        // y + r + 1): a pixel is in when its centre is strictly inside.
        const double r = std::abs(double(c[2])) + 0.5;
        const double dx = (X + 0.5) - (c[0] + 0.5), dy = (Y + 0.5) - (c[1] + 0.5);
        return dx * dx + dy * dy < r * r;
    }
    case ThtMapShape::Poly: {
        // Non-zero winding number of the pixel centre; an odd last coordinate is ignored.
        const size_t n = c.size() / 2;
        const double px = X + 0.5, py = Y + 0.5;
        int winding = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x1 = c[2 * i], y1 = c[2 * i + 1];
            // The modulo closes the polygon from the last vertex back to the first.
            const double x2 = c[2 * ((i + 1) % n)], y2 = c[2 * ((i + 1) % n) + 1];
            // side is the cross product, positive when the point lies left of the edge from
            // (x1,y1) to (x2,y2).
            const double side = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1);
            // An upward edge that crosses the point's row with the point on its left adds one; a
            // downward edge with the point on its right subtracts one. The half-open tests on y
            // count a vertex on that row only once.
            if (y1 <= py) {
                if (y2 > py && side > 0) ++winding;
            } else if (y2 <= py && side < 0) {
                --winding;
            }
        }
        return winding != 0;
    }
    }
    // Reached only for a shape value outside the three cases.
    return false;
}
