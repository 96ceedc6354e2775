/*
 * Manages the runs of one section's text, each a start position with its font, link target and
 * link-state fonts. Fonts and link-font sets are shared through process-wide pools, so equal runs
 * keep one copy, and each run caches its font's metrics after every font change. Runs of one link
 * (same LinkId) in the document's LinkList share a single tab stop, held by one run, which gives
 * keyboard focus, Enter-to-follow and the active flag. The run list keeps runs in order of start
 * position, finds the run holding a position, and drops runs left empty when text is removed.
 */
#include "html/layout/FontRuns.h"

#include <utility>

#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/TabPlaces.h"
#include "html/layout/WindowControls.h"
#include "html/text/Fonts.h"
#include "html/text/Properties.h"
#include "html/text/SharedValues.h"

// ---- font runs

namespace {

bool sameFont(const ThtFont& A, const ThtFont& B) {
    // Every cached metric must match as well. A font with a change handler is never equal, so
    // watched fonts stay unshared.
    return A.SameAs(B) && A.IsDefault() == B.IsDefault() && A.bgColor == B.bgColor && A.tmHeight == B.tmHeight &&
           A.tmDescent == B.tmDescent && A.tmExternalLeading == B.tmExternalLeading &&
           A.tmAveCharWidth == B.tmAveCharWidth && A.tmMaxCharWidth == B.tmMaxCharWidth && A.tmCharset == B.tmCharset &&
           A.CharExtra == B.CharExtra && A.EmSize == B.EmSize && A.ExSize == B.ExSize && !A.OnChange && !B.OnChange;
}

size_t fontHash(const ThtFont& F) {
    size_t h = std::hash<std::string>()(F.Name());
    for (int64_t v : {int64_t(F.Size()), int64_t(F.PixelHeight()), int64_t(F.Color()), int64_t(F.Style()),
                      int64_t(F.Charset()), int64_t(F.bgColor), int64_t(F.CharExtra)})
        h = MixHash(h, std::hash<int64_t>()(v));
    return h;
}

// Runs of the same font share one copy: a page of many paragraphs keeps
// a font per kind of text, not one per run. The font takes the charset
// its metrics were measured in first. A font someone watches for changes
// is kept apart.
std::shared_ptr<const ThtFont> sharedRunFont(std::unique_ptr<ThtFont> F) {
    if (!F) F = std::make_unique<ThtFont>();
    // The charset is set before hashing, so fonts measured in the same charset can match.
    F->SetCharset(F->tmCharset);
    if (F->OnChange) return std::shared_ptr<const ThtFont>(F.release());
    static auto* pool = new TSharedValuePool<ThtFont>;  // outlives every run, whatever the order of exit
    return pool->Share(fontHash(*F), *F, sameFont,
                       [&F](const ThtFont&) { return std::shared_ptr<ThtFont>(F.release()); });
}

bool sameLinkFonts(const TFontInfoArray& A, const TFontInfoArray& B) {
    for (size_t i = 0; i < A.Ar.size(); ++i) {
        const ThtFontInfo& a = A.Ar[i];
        const ThtFontInfo& b = B.Ar[i];
        if (!(a.iName == b.iName && a.iSize == b.iSize && a.iStyle == b.iStyle && a.iColor == b.iColor &&
              a.ibgColor == b.ibgColor && a.iCharSet == b.iCharSet && a.iCharExtra == b.iCharExtra &&
              a.iWeight == b.iWeight))
            return false;
    }
    return true;
}

// Link runs of the same fonts share one set of their four states.
std::shared_ptr<const TFontInfoArray> sharedLinkFonts(const TFontInfoArray& Fonts) {
    size_t h = 0;
    for (const ThtFontInfo& f : Fonts.Ar) {
        h = MixHash(h, std::hash<std::u16string>()(f.iName));
        // Only the name, size, colour and style of each state are hashed; sameLinkFonts compares
        // the remaining fields.
        h = MixHash(h, std::hash<double>()(f.iSize));
        h = MixHash(h, std::hash<int64_t>()(int64_t(f.iColor)));
        h = MixHash(h, std::hash<int64_t>()(int64_t(f.iStyle)));
    }
    static auto* pool = new TSharedValuePool<TFontInfoArray>;  // outlives every run, whatever the order of exit
    return pool->Share(h, Fonts, sameLinkFonts, [](const TFontInfoArray& Source) {
        auto copy = std::make_shared<TFontInfoArray>();
        copy->Assign(Source);
        return copy;
    });
}

// A font of its own, with the values of Source, to change.
std::unique_ptr<ThtFont> copyOfFont(const ThtFont& Source) { return std::make_unique<ThtFont>(TFont::TLike{}, Source); }

}  // namespace

const TUrlTarget& TFontObjBase::Link() const {
    static const TUrlTarget none;
    // A run without a target gets one shared empty target, so callers always receive a reference.
    return UrlTarget ? *UrlTarget : none;
}

TFontObj::TFontObj(TSection* ASection, std::unique_ptr<ThtFont> F, int32_t Position)
    : FSection(ASection), TheFont(sharedRunFont(std::move(F))), Pos(Position) {
    FontChanged();
}

TFontObj::TFontObj(TSection* ASection, const TFontObj& T) : FSection(ASection), Pos(T.Pos), SScript(T.SScript) {
    std::unique_ptr<ThtFont> font = copyOfFont(*T.TheFont);
    // A copy of a link run starts with that run's first link-state font. The target is copied into
    // the new run, while the tab stop and link fonts stay with the source.
    if (T.FIArray) font->Assign(T.FIArray->Ar[0]);
    TheFont = sharedRunFont(std::move(font));
    if (T.UrlTarget) LinkTarget().Assign(*T.UrlTarget);
    FontChanged();
}

TFontObj::~TFontObj() {
    // The field is cleared before the stop is freed, so a Gone callback raised meanwhile finds no
    // match.
    if (ThtTabControl* tc = TabControl) {
        TabControl = nullptr;
        htmlwindows::FreeTabStop(tc);
    }
}

void TFontObj::BindTabControl() {
    if (!TabControl) return;
    htmlwindows::TTabStopEvents events;
    events.Enter = [this](TObject*) { LinkEnter(); };
    events.Exit = [this](TObject*) { LinkExit(); };
    events.KeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { LinkKeyDown(Key, Shift); };
    // The control goes (with this run, or with the panel first): its tab-order entry goes too.
    events.Gone = [this](ThtTabControl* Sender) {
        // The field is cleared only if the stop that went is still this run's. TakeTabControl
        // rebinds these handlers when the stop changes hands.
        if (TabControl == Sender) TabControl = nullptr;
        if (ThtDocument* doc = Document(); doc && doc->TabOrderList) doc->TabOrderList->Remove(Sender);
    };
    htmlwindows::SetTabStopEvents(TabControl, std::move(events));
}

ThtDocument* TFontObj::Document() const { return FSection ? FSection->Document() : nullptr; }

void TFontObj::ReplaceFont(std::unique_ptr<ThtFont> F) {
    TheFont = sharedRunFont(std::move(F));
    FontChanged();
}

void TFontObj::ConvertFont(const ThtFontInfo& FI) {
    std::unique_ptr<ThtFont> font = copyOfFont(*TheFont);
    font->Assign(FI);
    TheFont = sharedRunFont(std::move(font));
    FontChanged();
}

void TFontObj::FontChanged() {
    tmHeight = TheFont->tmHeight;
    tmMaxCharWidth = TheFont->tmMaxCharWidth;
    Descent = TheFont->tmDescent;
    FontHeight = tmHeight + TheFont->tmExternalLeading;
    // Italic fonts lean past their advance. Example: tmHeight 20 gives an overhang of 2.
    Overhang = (TheFont->Style() & fsSet(fsItalic)) ? tmHeight / 10 : 0;
}

void TFontObj::ShowLinkState() {
    // A run without link fonts keeps its font (the parser gives link runs theirs).
    if (FIArray) ConvertFont(FIArray->Ar[size_t(LinkStateIndex())]);
}

void TFontObj::SetVisited(bool Value) {
    if (Value == FVisited) return;
    FVisited = Value;
    ShowLinkState();
}

void TFontObj::SetHover(bool Value) {
    if (Value == FHover) return;
    FHover = Value;
    ShowLinkState();
}

void TFontObj::SetAllHovers(TFontList* List, bool Value) {
    SetHover(Value);
    if (!List) return;
    const int me = List->IndexOf(this);
    if (me < 0) return;
    const int64_t id = LinkId();
    auto sameLink = [id](TFontObj* f) { return f->LinkId() == id; };
    // Runs of one link sit next to each other in List, so hover spreads both ways from this run
    // until a different LinkId. Only this run changes when it is not in List.
    for (int i = me + 1; i < List->Count() && sameLink(List->GetFont(i)); ++i) List->GetFont(i)->SetHover(Value);
    for (int i = me - 1; i >= 0 && sameLink(List->GetFont(i)); --i) List->GetFont(i)->SetHover(Value);
}

void TFontObj::TakeLinkFonts(const TProperties* Prop) {
    TFontInfoArray fonts;
    // The existing link fonts are the base, the properties overwrite what they set, and the result
    // is pooled.
    if (FIArray) fonts.Assign(*FIArray);
    if (Prop) Prop->GetFontInfo(fonts);
    FIArray = sharedLinkFonts(fonts);
}

void TFontObj::CreateTabControl(int32_t TabIndex) {
    if (TabControl) return;
    ThtDocument* doc = Document();
    if (!doc || !doc->PPanel) return;  // nowhere to place a tab stop
    if (doc->LinkList) {
        const int me = doc->LinkList->IndexOf(this);
        // Each link gets one tab stop: none is made when an earlier run of the same link in
        // LinkList already has one. A run not in LinkList checks every run.
        for (int i = (me < 0 ? doc->LinkList->Count() : me) - 1; i >= 0; --i) {
            TFontObj* f = doc->LinkList->GetFont(i);
            if (f->LinkId() == LinkId() && f->TabControl) return;
        }
    }
    ThtTabControl* tc = htmlwindows::MakeTabStop(doc->PPanel);
    TabControl = tc;
    BindTabControl();
    if (TabIndex > 0 && doc->TabOrderList) doc->TabOrderList->Add(TabIndex, tc);
}

void TFontObj::SetActiveOnLink(bool Value) {
    Active = Value;
    ThtDocument* doc = Document();
    if (!doc || !doc->LinkList) return;
    const int me = doc->LinkList->IndexOf(this);
    if (me < 0) return;
    // Marks this run and the following runs of the same link, stopping at the first different
    // LinkId. Earlier runs are left alone.
    for (int i = me + 1; i < doc->LinkList->Count(); ++i) {
        TFontObj* f = doc->LinkList->GetFont(i);
        if (f->LinkId() != LinkId()) break;
        f->Active = Value;
    }
}

void TFontObj::LinkEnter() {
    SetActiveOnLink(true);
    // Tab from the link finds the form controls next to it.
    if (ThtDocument* doc = Document()) htmlwindows::MakeTabNeighbours(doc->PPanel, TabControl);
    if (ThtDocument* doc = Document(); doc && doc->ControlEnterEvent) doc->ControlEnterEvent(this, nullptr);
}

void TFontObj::LinkExit() {
    SetActiveOnLink(false);
    // Repaints the panel after the runs' Active flags are cleared.
    if (ThtDocument* doc = Document(); doc && doc->PPanel) doc->Services().Invalidate(doc->PPanel);
}

void TFontObj::LinkKeyDown(uint16_t& Key, TShiftState Shift) {
    ThtDocument* doc = Document();
    ThtDocumentOwner* owner = doc ? doc->TheOwner : nullptr;
    if (!owner) return;
    // Enter follows the link through the owner, and every other key goes to the viewer. Without an
    // owner, keys are dropped.
    if (Key == VK_RETURN) {
        owner->FollowLinkByKey(Link());
    } else {
        owner->ViewerKeyDown(Key, Shift);
    }
}

void TFontObj::AssignY(int32_t Y) {
    // Only link runs record a Y, and it goes to the run holding the link's tab stop: this run, or
    // the nearest earlier run of the same link in LinkList. A run not in LinkList records nothing.
    if (URL().empty()) return;
    if (TabControl) {
        FYValue = Y;
        return;
    }
    ThtDocument* doc = Document();
    if (!doc || !doc->LinkList) return;
    const int me = doc->LinkList->IndexOf(this);
    for (int i = me - 1; i >= 0; --i) {
        TFontObj* f = doc->LinkList->GetFont(i);
        if (f->LinkId() == LinkId() && f->TabControl) {
            f->FYValue = Y;
            return;
        }
    }
}

void TFontObj::TakeTabControl(TFontObj& From) {
    // The stop moves only to a run that has none, and its events are rebound so they reach this
    // run.
    if (!From.TabControl || TabControl) return;
    TabControl = From.TabControl;
    From.TabControl = nullptr;
    BindTabControl();
    FYValue = From.FYValue;
}

// ---- run lists

void TFontList::CopyFrom(TSection* ASection, const TFontList& T) {
    for (int i = 0; i < T.Count(); ++i) Add(std::make_unique<TFontObj>(ASection, *T.GetFont(i)));
}

const ThtFont* TFontList::GetFontAt(int32_t Posn, int32_t& OHang) const {
    OHang = 0;
    if (Empty()) return nullptr;
    int i = 0;
    while (i < Count() && GetFont(i)->Pos < Posn) ++i;
    TFontObj* f;
    if (i == Count()) f = GetFont(Count() - 1);
    else if (GetFont(i)->Pos == Posn || i == 0) f = GetFont(i);
    else f = GetFont(i - 1);
    OHang = f->Overhang;
    return f->TheFont.get();
}

int TFontList::RunIndexAt(int32_t Posn) const {
    // Runs are in order of their start: the last that starts at or before
    // Posn, found by halving, so that a paragraph of many runs is walked in
    // linear time.
    int lo = 0, hi = Count();  // the answer is lo - 1 once lo == hi
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        // Example: runs at 0, 10 and 20 with Posn 10 end with lo 2, so run 1 answers. A Posn
        // before the first run, or an empty list, gives -1.
        if (GetFont(mid)->Pos <= Posn) lo = mid + 1;
        else hi = mid;
    }
    return lo - 1;
}

TFontObj* TFontList::GetFontObjAt(int32_t Posn) const {
    const int i = RunIndexAt(Posn);
    return i >= 0 ? GetFont(i) : nullptr;
}

int32_t TFontList::GetFontObjAt(int32_t Posn, int32_t Leng, TFontObj*& Obj) const {
    Obj = nullptr;
    const int i = RunIndexAt(Posn);
    if (i < 0) return 0;
    Obj = GetFont(i);
    // Returns the run's length from Posn: up to the next run's start, or to Leng for the last run.
    // Example: runs at 0, 10 and 20 with Leng 30 give 8 for Posn 12 and 5 for Posn 25.
    const int32_t next = i == Count() - 1 ? Leng : GetFont(i + 1)->Pos;
    return next - Posn;
}

void TFontList::Decrement(int32_t N, ThtDocument* Document) {
    // One character at N was removed, so runs starting after it move back by one. A run starting
    // at N keeps its place.
    for (int i = 0; i < Count(); ++i)
        if (GetFont(i)->Pos > N) --GetFont(i)->Pos;
    for (int i = 1; i < Count(); ++i) {
        TFontObj* later = GetFont(i);
        TFontObj* empty = GetFont(i - 1);
        // Two runs now starting at the same position mean the earlier one is empty. Example: runs
        // at 0, 5 and 6 with N 5 become 0, 5 and 5, and the run at index 1 goes.
        if (later->Pos != empty->Pos) continue;
        if (Document) {
            if (Document->LinkList) Document->LinkList->Remove(empty);
            if (Document->ActiveLink == empty) Document->ActiveLink = nullptr;
        }
        if (empty->TabControl) {
            const bool sameLink = empty->LinkId() == later->LinkId();
            // Its tab stop passes to the later run of the same link when that run has none.
            // Otherwise the stop leaves the tab order list.
            if (sameLink && !later->TabControl) later->TakeTabControl(*empty);
            else if (Document && Document->TabOrderList) Document->TabOrderList->Remove(empty->TabControl);
        }
        Delete(i - 1);
        // The list has shifted down by one, so the same index is checked again.
        --i;
    }
}
