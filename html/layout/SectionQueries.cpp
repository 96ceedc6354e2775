// What the viewer asks of a laid-out text section: the link, control or
// title under a point, the caret position nearest a point and the point of
// a caret position, the selected text, and forward and backward search.
// Every answer works on the section's length, never on a terminator.
#include <algorithm>
#include <string>

#include "html/layout/Document.h"
#include "html/layout/NearestCursor.h"
#include "html/layout/Sections.h"
#include "html/text/HtmlText.h"

// ---- text routines

size_t FindSubText(std::u16string_view Text, std::u16string_view Sub) {
    // An empty Sub counts as absent (npos), where std::u16string_view::find would report it at
    // offset 0.
    if (Sub.empty()) return std::u16string_view::npos;
    return Text.find(Sub);
}

size_t CharPos(std::u16string_view Text, char16_t Ch) {
    // A 0 character is found at the end, as if a terminator followed the text: "ab" gives 2.
    if (Ch == 0) return Text.size();
    return Text.find(Ch);
}

size_t LastCharPos(std::u16string_view Text, char16_t Ch) {
    // As in CharPos, a 0 character is reported at Text.size() instead of being searched for.
    if (Ch == 0) return Text.size();
    return Text.rfind(Ch);
}

size_t SubTextPos(std::u16string_view Sub, std::u16string_view Text) {
    const size_t at = FindSubText(Text, Sub);
    // The result is 1-based with 0 for "absent": a match at offset 0 gives 1, and an empty Sub
    // gives 0.
    return at == std::u16string_view::npos ? 0 : at + 1;
}

bool TextsEqual(std::u16string_view A, std::u16string_view B) { return A == B; }

// ---- hit test

ThtguResultType TSection::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                 TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    // The outputs are reset first, so every early return leaves no stale target, control or title.
    UrlTarg.reset();
    FormControl = nullptr;
    if (ATitle) ATitle->clear();
    ThtguResultType result = 0;
    // A fresh target is made even when the run has no UrlTarget, so UrlTarg is never null after
    // guUrl; the server-map suffix below relies on that.
    auto copyTarget = [&](const TFontObj* FO) {
        auto t = std::make_unique<TUrlTarget>();
        if (FO->UrlTarget) t->Assign(*FO->UrlTarget);
        UrlTarg = std::move(t);
    };

    int32_t ix = 0, iy = 0, posn = 0;
    bool serverMap = false, clientMap = false;
    TMapItem* map = nullptr;
    TImageObj* image = nullptr;
    // Images are tested before text, and a point inside an image always returns from this branch
    // without reaching the lines.
    if (Images.PtInImage(X, Y, ix, iy, posn, serverMap, clientMap, map, image)) {
        const std::u16string& title = !image->Title.empty() ? image->Title : image->Alt();
        if (!title.empty()) {
            if (ATitle) *ATitle = title;
            result |= guTitle;
        }
        if (FDocument) FDocument->ActiveImage = image;
        // A control image answers only with guControl; the point within it goes to XTmp and YTmp,
        // and no URL is taken.
        if (image->MyFormControl) {
            FormControl = image->MyFormControl;
            image->MyFormControl->XTmp = ix;
            image->MyFormControl->YTmp = iy;
            return result | guControl;
        }
        // With a client-side map, only the map's area decides the link, and the font run's link is
        // ignored even when no area is hit.
        if (clientMap && map) {
            std::u16string areaTitle;
            if (map->GetURL(ix, iy, UrlTarg, areaTitle)) {
                result |= guUrl;
                if (!areaTitle.empty()) {
                    if (ATitle) *ATitle = areaTitle;
                    result |= guTitle;
                }
            }
            return result;
        }
        if (TFontObj* fo = Fonts.GetFontObjAt(posn); fo && !fo->URL().empty()) {
            result |= guUrl;
            copyTarget(fo);
            if (FDocument) FDocument->ActiveLink = fo;
            // The point in the image is appended as a query: ix 12 and iy 7 give "?12,7".
            if (serverMap) UrlTarg->URL += u"?" + htmltext::fromInt(ix) + u"," + htmltext::fromInt(iy);
        }
        return result;
    }

    for (int i = 0; i < Lines.Count(); ++i) {
        const ThtLineRec& line = *Lines.Items(i);
        // A line's band runs from just below DrawY down to DrawY + LineHt inclusive, and the first
        // line in that band decides the answer.
        if (!(line.DrawY < Y && Y <= line.DrawY + line.LineHt)) continue;
        if (X < line.DrawXX || line.Ln <= 0) break;
        std::vector<int32_t> adv;
        LineAdvances(Canvas, line, adv);
        // The characters that fit left of the point.
        int32_t n = 0, used = 0;
        while (n < int32_t(adv.size()) && used + adv[size_t(n)] <= X - line.DrawXX) used += adv[size_t(n++)];
        // A point right of the last character hits nothing.
        if (n >= int32_t(adv.size())) break;
        const int32_t at = line.Start + n;
        // An image placeholder is left to the image test above.
        if (BuffS[size_t(at)] == ImgPan) break;
        if (TFontObj* fo = Fonts.GetFontObjAt(at)) {
            if (!fo->URL().empty()) {
                result |= guUrl;
                copyTarget(fo);
                if (FDocument) FDocument->ActiveLink = fo;
            }
            // A run's title is reported even when the run has no link.
            if (!fo->Title.empty()) {
                if (ATitle) *ATitle = fo->Title;
                result |= guTitle;
            }
        }
        break;
    }
    return result;
}

bool TSection::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) {
    // An object inside an image is found first; the base class is asked only when the image test
    // fails.
    return Images.PtInObject(X, Y, Obj, IX, IY) || TSectionBase::PtInObject(X, Y, Obj, IX, IY);
}

// ---- caret

int32_t TSection::FindCursor(TCanvas* Canvas, int32_t X, int32_t Y, int32_t& XR, int32_t& YR, int32_t& CaretHt,
                             bool& Intext) {
    Intext = false;
    // -1 means no caret position, and Y must lie strictly below ContentTop.
    if (Len <= 0 || Y <= ContentTop) return -1;
    int64_t top = ContentTop;
    const ThtLineRec* line = nullptr;
    for (int i = 0; i < Lines.Count(); ++i) {
        const ThtLineRec* l = Lines.Items(i);
        // A line's band includes the space before and after it, so a point in the gap between
        // lines still picks a line.
        const int64_t h = int64_t(l->LineHt) + l->SpaceBefore + l->SpaceAfter;
        if (Y < top + h) {
            line = l;
            break;
        }
        top += h;
    }
    if (!line) return -1;
    // The 10-pixel margin left of the text matches the band that FindNearestCursor offers.
    if (X > line->DrawXX + line->DrawWidth || X < line->DrawXX - 10) return -1;
    Intext = true;
    CaretHt = line->LineHt;
    // YR is the top of the text itself, below the line's SpaceBefore.
    YR = int32_t(top) + line->SpaceBefore;
    if (X < line->DrawXX) {
        XR = line->DrawXX;
        Intext = false;
        return StartCurs + line->Start;
    }
    std::vector<int32_t> adv;
    LineAdvances(Canvas, *line, adv);
    const int32_t ln = int32_t(adv.size());
    int32_t n = 0, w = 0;
    while (n < ln && w + adv[size_t(n)] <= X - line->DrawXX) w += adv[size_t(n++)];
    XR = line->DrawXX + w;
    // Past the middle of the next character, the caret goes after it.
    if (n < ln) {
        const int32_t c = adv[size_t(n)];
        // With advances {8,10} and the point 14 pixels in, n is 1 and w is 8; since 8 + 5 < 14,
        // the caret goes after the second character at DrawXX + 18, and n becomes 2.
        if (w + c / 2 < X - line->DrawXX) {
            XR += c;
            ++n;
        }
    }
    // A caret at the line's end is reported as outside the text.
    if (n >= ln) Intext = false;
    return StartCurs + line->Start + n;
}

// The lines are offered with the band FindCursor hits them in: from their
// top (below the content's top) to their bottom, from 10 pixels left of the
// text to its end. A line without characters (room kept beside a float) has
// nothing to place a caret at.
void TSection::FindNearestCursor(TNearestCursor& Near) {
    if (Len <= 0 || !Near.MayHold(int64_t(ContentTop) + 1, ContentBot)) return;
    int64_t top = ContentTop;
    for (int i = 0; i < Lines.Count(); ++i) {
        // The walk stops once Near reports the current top as past below.
        if (Near.PastBelow(top)) break;
        const ThtLineRec* l = Lines.Items(i);
        const int64_t h = int64_t(l->LineHt) + l->SpaceBefore + l->SpaceAfter;
        if (l->Ln > 0 && h > 0)
            Near.Offer(this, int64_t(l->DrawXX) - 10, std::max<int64_t>(top, int64_t(ContentTop) + 1),
                       int64_t(l->DrawXX) + l->DrawWidth, top + h - 1);
        // The top advances by the full height even for skipped lines, so later lines keep their Y.
        top += h;
    }
}

bool TSection::CursorToXY(TCanvas* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) {
    // Cursor is a document position, which must fall within StartCurs through StartCurs + Len.
    if (Len <= 0 || Cursor < StartCurs || Cursor > StartCurs + Len) return false;
    const int32_t offset = Cursor - StartCurs;
    int64_t top = ContentTop;
    for (int i = 0; i < Lines.Count(); ++i) {
        const ThtLineRec* l = Lines.Items(i);
        // The first line whose end lies past the offset holds the caret.
        if (offset < l->Start + l->Ln) {
            // Y is the top of the line's band, before SpaceBefore.
            Y = int32_t(top);
            X = l->DrawXX;
            // Without a canvas, X stays at the line's left edge.
            if (Canvas) {
                std::vector<int32_t> adv;
                LineAdvances(Canvas, *l, adv);
                // The advances of the characters before the offset are summed: an offset 2 into a
                // line with advances {5,6,7} gives DrawXX + 11.
                for (int32_t k = 0; k < offset - l->Start && size_t(k) < adv.size(); ++k) X += adv[size_t(k)];
            }
            return true;
        }
        top += int64_t(l->LineHt) + l->SpaceBefore + l->SpaceAfter;
    }
    return false;
}

// ---- selection and search

void TSection::CopyToClipboard() {
    ThtDocument* doc = FDocument;
    if (!doc || !doc->CB || Len <= 0) return;
    // The selection becomes section offsets, which may be negative or lie beyond Len.
    const int32_t mySelB = doc->SelB - StartCurs, mySelE = doc->SelE - StartCurs;
    if (mySelE <= mySelB) return;
    for (int i = 0; i < Lines.Count(); ++i) {
        const ThtLineRec* l = Lines.Items(i);
        // Each line is clamped into the text, so AddText never reads past Len.
        const int32_t start = std::clamp(l->Start, 0, Len), ln = std::clamp(l->Ln, 0, Len - start);
        if (start + ln <= mySelB || start >= mySelE) continue;
        const int32_t from = std::max(mySelB - start, 0);
        // For a line starting at 10 with 8 characters and a selection over offsets 12 to 30, from
        // is 2 and to is 8.
        int32_t to = std::min(mySelE - start, ln);
        // The space that ends the section is never part of the copy.
        if (i == Lines.Count() - 1 && start + to == Len && to > from && BuffS[size_t(Len - 1)] == u' ') --to;
        if (to > from) doc->CB->AddText(BuffS.data() + start + from, to - from);
    }
    // A selection that runs past the section's end closes the copied text with AddTextCR of an
    // empty text.
    if (mySelE > Len) doc->CB->AddTextCR(u"", 0);
}

int32_t TSection::FindString(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    if (Len <= 0 || ToFind.empty() || From >= StartCurs + Len) return -1;
    // A From before the section searches from its first character.
    const size_t from = size_t(std::max(From - StartCurs, 0));
    const std::u16string_view text = std::u16string_view(BuffS).substr(0, size_t(Len));
    // Only the text is lowered; ToFind is compared as given.
    const size_t at = MatchCase ? text.find(ToFind, from) : htmltext::lower(text).find(ToFind, from);
    return at == std::u16string::npos ? -1 : StartCurs + int32_t(at);
}

int32_t TSection::FindStringR(int32_t From, std::u16string_view ToFind, bool MatchCase) {
    const int64_t l = int64_t(ToFind.size());
    // A ToFind longer than the whole section cannot match.
    if (Len <= 0 || l == 0 || From < StartCurs || l > Len) return -1;
    // Only what lies before From; an occurrence must end before it.
    const int32_t before = std::min(From - StartCurs, Len);
    if (before < l) return -1;
    std::u16string_view text = std::u16string_view(BuffS).substr(0, size_t(before));
    std::u16string lowered;
    if (!MatchCase) {
        lowered = htmltext::lower(text);
        text = lowered;
    }
    // rfind gives the last starting offset, which is the match nearest to From.
    const size_t at = text.rfind(ToFind);
    return at == std::u16string::npos ? -1 : StartCurs + int32_t(at);
}
