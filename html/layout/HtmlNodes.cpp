/*
 * Gives the layout tree its base behaviour. Stand-alone anchors turn a source position into a Y
 * through the document. Element nodes take their owner cell, block and document from the parent,
 * copy the tag's attributes, share its properties, and enter their id in the document's id list
 * until destroyed. Sections answer every query with "nothing here" unless a subclass overrides
 * them, blocks take their float and positioning from the properties, and section lists ask each
 * section in flow order. Floating-object lists depend on staying in increasing StartCurs, which
 * their shifting and their halving searches need.
 */
#include "html/layout/HtmlNodes.h"

#include "html/layout/AttributeList.h"
#include "html/layout/Blocks.h"
#include "html/layout/Cells.h"
#include "html/layout/Document.h"
#include "html/layout/SizeableObjs.h"
#include "html/text/Properties.h"

// ---- stand-alone anchors

TChPosObj::TChPosObj(ThtDocument* ADocument, int32_t APos) : FDocument(ADocument), FChPos(APos) {}

// The source position is first mapped to the next document position (Prev false), then to a caret;
// a missing document or a failed CursorToXY both give 0.
int32_t TChPosObj::GetYPosition() const {
    if (!FDocument) return 0;
    const int32_t pos = FDocument->FindDocPos(FChPos, false);
    int32_t x = 0, y = 0;
    return FDocument->CursorToXY(nullptr, pos, x, y) ? y : 0;
}

// ---- nodes

THtmlNode::THtmlNode(TCellBasic* Parent, TAttributeList* Attributes, TProperties* Properties, std::u16string_view ID)
    : TIDObject(ID) {
    // This must run before RegisterName, which reads FDocument and FOwnerBlock.
    TakeParent(Parent);
    // Most tags have no attributes; their nodes keep no list at all.
    if (Attributes && !Attributes->Empty()) FAttributes = TAttributeList::CreateCopy(*Attributes);
    // The property set is shared with other nodes made from the same values rather than copied,
    // and FSymbol is taken from it as well.
    if (Properties) FProperties = TProperties::SharedNodeCopy(*Properties);
    if (Properties) FSymbol = Properties->PropSym;
    // HtmlId is the trimmed form of ID, so an id made only of blanks registers nothing.
    RegisterName(HtmlId());
}

THtmlNode::THtmlNode(TCellBasic* Parent, const THtmlNode& Source)
    : TIDObject(Source.HtmlId()),
      FAttributes(Source.FAttributes ? TAttributeList::CreateCopy(*Source.FAttributes) : nullptr),
      FProperties(Source.FProperties), FSymbol(Source.FSymbol) {
    // Skipping an empty global id means a copy with no ids allocates nothing for them.
    if (!Source.GlobalId().empty()) SetGlobalId(Source.GlobalId());
    TakeParent(Parent);
    RegisterName(HtmlId());
}

// FRegistered stays false for nodes that never entered the list, such as text that left its name
// to the block, so only nodes that entered try to leave.
THtmlNode::~THtmlNode() {
    // The id list must never hold a node that is gone.
    if (FRegistered && FDocument && FDocument->IDNameList) FDocument->IDNameList->RemoveObject(this);
}

void THtmlNode::TakeParent(TCellBasic* Parent) {
    FOwnerCell = Parent;
    if (Parent) {
        FOwnerBlock = Parent->OwnerBlock();
        FDocument = Parent->Document();
    }
}

void THtmlNode::RegisterName(const std::u16string& Name) {
    if (Name.empty() || !FDocument || !FDocument->IDNameList) return;
    // The text inside a block is made with the block's own properties, id
    // included; the id still names the block. Taken by the text, it would
    // name an inline run, and be lost when an empty run is dropped.
    const int held = FDocument->IDNameList->IndexOf(Name);
    // Only a hold by this node's own owner block stops the entry; a name held by any other object
    // does not.
    if (held >= 0 && FOwnerBlock && FDocument->IDNameList->GetObject(held) == FOwnerBlock) return;
    FDocument->IDNameList->AddObject(Name, this);
    FRegistered = true;
}

bool THtmlNode::FindAttribute(TAttrSymb Sy, TAttribute*& Attr) const {
    // Cleared first, so a false answer always leaves Attr null, also when the node keeps no
    // attributes.
    Attr = nullptr;
    return FAttributes && FAttributes->Find(Sy, Attr);
}

// Leaf defaults: with no children there is no child to give, and any index lookup answers -1.
THtmlNode* THtmlNode::GetChild(int) const { return nullptr; }

bool THtmlNode::IsCopy() const { return FDocument && FDocument->IsCopy; }

int THtmlNode::IndexOf(const THtmlNode*) const { return -1; }

// ---- sections

namespace {

// The property set wins whenever it is given, even when its PropID is empty and the attributes
// carry an id.
std::u16string idOf(TAttributeList* Attributes, TProperties* Prop) {
    if (Prop) return Prop->PropID;
    return Attributes ? Attributes->TheID() : std::u16string();
}

}  // namespace

TSectionBase::TSectionBase(TCellBasic* Parent, TAttributeList* Attributes, TProperties* Prop)
    : THtmlNode(Parent, Attributes, Prop, idOf(Attributes, Prop)) {
    // Without a property set the display stays pdUnassigned; TBlockBase turns that into pdBlock.
    if (Prop) FDisplay = Prop->GetDisplay();
}

std::u16string TSectionBase::TagClass() const {
    // The class comes from the property set when the node was made with
    // one, else from its attributes; the id as the node keeps it.
    std::u16string text = FProperties ? FProperties->PropTag : std::u16string();
    // Example: tag "p", no class and id "x" give "p.#x"; both separators are always written.
    text += u'.';
    if (FProperties) text += FProperties->PropClass;
    else if (FAttributes) text += FAttributes->TheClass();
    text += u'#';
    text += HtmlId();
    return text;
}

// The copy keeps its own defaults for StartCurs, Len and every placement field; only display,
// ZIndex and SectionHeight come from Source.
TSectionBase::TSectionBase(TCellBasic* Parent, const TSectionBase& Source)
    : THtmlNode(Parent, Source), FDisplay(Source.FDisplay), ZIndex(Source.ZIndex), SectionHeight(Source.SectionHeight) {
}

TSectionBase::~TSectionBase() {
    // The document's list of sections by position never keeps one that is gone.
    if (FDocument && FDocument->PositionList && !FDocument->PositionList->Empty())
        FDocument->PositionList->Remove(this);
}

ThtDisplayStyle TSectionBase::GetOuterDisplay() const {
    // An inline-block or inline-table sits in the line like inline content; every other value is
    // reported unchanged.
    return FDisplay == pdInlineBlock || FDisplay == pdInlineTable ? pdInline : FDisplay;
}

ThtDisplayStyle TSectionBase::GetInnerDisplay() const {
    // Example: pdInlineTable reports pdTable here and pdInline from GetOuterDisplay.
    if (FDisplay == pdInlineBlock) return pdBlock;
    if (FDisplay == pdInlineTable) return pdTable;
    return FDisplay;
}

bool TSectionBase::CursorToXY(TCanvas*, int32_t, int32_t&, int32_t&) { return false; }

int32_t TSectionBase::Draw1(TCanvas*, const TRect&, TIndentManager*, int32_t, int32_t, int32_t) {
    // The base paints nothing and reports the bottom of its flow slot, so a caller's running Y
    // moves down by SectionHeight.
    return YDraw + SectionHeight;
}

int32_t TSectionBase::FindCursor(TCanvas*, int32_t, int32_t, int32_t&, int32_t&, int32_t&, bool& Intext) {
    // The base answers "no position", and Intext is still written so callers can read it.
    Intext = false;
    return -1;
}

void TSectionBase::FindNearestCursor(TNearestCursor&) {}

int32_t TSectionBase::FindDocPos(int32_t, bool) { return -1; }
int32_t TSectionBase::FindSourcePos(int32_t) { return -1; }
int32_t TSectionBase::FindString(int32_t, std::u16string_view, bool) { return -1; }
int32_t TSectionBase::FindStringR(int32_t, std::u16string_view, bool) { return -1; }

bool TSectionBase::GetChAtPos(int32_t, char16_t& Ch, TSectionBase*& Obj) {
    Ch = 0;
    Obj = nullptr;
    return false;
}

ThtguResultType TSectionBase::GetURL(TCanvas*, int32_t, int32_t, std::unique_ptr<TUrlTarget>& UrlTarg,
                                     TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    // Every output is reset so callers see no link, control or title left from an earlier query; 0
    // is the empty set.
    UrlTarg.reset();
    FormControl = nullptr;
    if (ATitle) ATitle->clear();
    return 0;
}

bool TSectionBase::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) {
    if (!PtInDrawRect(X, Y, IX, IY)) return false;
    // Obj is written only on a hit; on a miss the caller's value stays.
    Obj = this;
    return true;
}

bool TSectionBase::PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) {
    // A section with display none is never hit.
    if (FDisplay == pdNone) return false;
    // Widened to 64 bits so subtracting YOff cannot overflow. Example: Y 350 and YOff 200 give y
    // 150; with DrawRect Left 20 and Top 100, X 30 gives IX 10 and IY 50.
    const int64_t y = int64_t(Y) - (FDocument ? FDocument->YOff : 0);
    // Right and bottom edges count as outside.
    if (X < DrawRect.Left || X >= DrawRect.Right || y < DrawRect.Top || y >= DrawRect.Bottom) return false;
    IX = X - DrawRect.Left;
    IY = int32_t(y - DrawRect.Top);
    return true;
}

void TSectionBase::AddSectionsToList() {
    if (FDocument) FDocument->AddSectionToPositionList(this);
}

void TSectionBase::CopyToClipboard() {}

void TSectionBase::MinMaxWidth(TCanvas*, int32_t& Min, int32_t& Max) {
    Min = 0;
    Max = 0;
}

// ---- blocks

TBlockBase::TBlockBase(TCellBasic* Parent, int32_t Position, TAttributeList* Attributes, TProperties* Prop)
    : TSectionBase(Parent, Attributes, Prop) {
    // A block whose properties give no display is treated as a block.
    if (FDisplay == pdUnassigned) FDisplay = pdBlock;
    StartCurs = Position;
    if (Prop) {
        ThtAlignmentStyle f = aNone;
        // Only left or right floats are kept; any other float value leaves aNone.
        if (Prop->GetFloat(f) && (f == aLeft || f == aRight)) Floating = f;
        Positioning = Prop->GetPosition();
    }
    // Absolute positioning takes the block out of floating, whatever the float property said; the
    // copy constructor copies Floating as it stands.
    if (Positioning == posAbsolute) Floating = aNone;
}

TBlockBase::TBlockBase(TCellBasic* Parent, const TBlockBase& Source)
    : TSectionBase(Parent, Source), Positioning(Source.Positioning), Floating(Source.Floating), Indent(Source.Indent) {}

// ---- section lists

bool TSectionBaseList::CursorToXY(TCanvas* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) {
    // Sections are asked in flow order, and the first that places the caret answers.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->CursorToXY(Canvas, Cursor, X, Y)) return true;
    return false;
}

int32_t TSectionBaseList::FindDocPos(int32_t SourcePos, bool Prev) {
    if (Prev) {
        // Searching from the end makes the last section with an answer win; Prev is also passed
        // down, so each section looks backwards too.
        for (int i = Count() - 1; i >= 0; --i)
            if (const int32_t p = Items(i)->FindDocPos(SourcePos, true); p >= 0) return p;
    } else {
        for (int i = 0; i < Count(); ++i)
            if (const int32_t p = Items(i)->FindDocPos(SourcePos, false); p >= 0) return p;
    }
    return -1;
}

bool TSectionBaseList::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) {
    // As with the caret, the first section in flow order that claims the point answers.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->PtInObject(X, Y, Obj, IX, IY)) return true;
    return false;
}

// ---- floating objects

TFloatingObj::TFloatingObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TBlockBase(Parent, Position, L, Prop) {
    StartCurs = Position;
}

TFloatingObj::TFloatingObj(TCellBasic* Parent, const TFloatingObj& Source)
    : TBlockBase(Parent, Source), VertAlign(Source.VertAlign), HSpaceL(Source.HSpaceL), HSpaceR(Source.HSpaceR),
      VSpaceT(Source.VSpaceT), VSpaceB(Source.VSpaceB), PercentWidth(Source.PercentWidth),
      PercentHeight(Source.PercentHeight), DrawYY(Source.DrawYY), DrawXX(Source.DrawXX), FloatYY(Source.FloatYY) {
    // The section of a copy finds its objects by their place in its text.
    StartCurs = Source.StartCurs;
}

int32_t TFloatingObj::DrawLogic1(TCanvas*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 TIndentManager*, int32_t&, int32_t&) {
    // The object is not laid out here; the section holding it sizes it through DrawLogicInline,
    // and this only reports the height already set.
    return SectionHeight;
}

// The section paints the object through DrawInline; this only reports where the next section
// begins.
int32_t TFloatingObj::Draw1(TCanvas*, const TRect&, TIndentManager*, int32_t, int32_t, int32_t) { return ContentBot; }

std::unique_ptr<TFloatingObj> TFloatingObj::Clone(TCellBasic* Parent) const {
    // CreateCopy picks the concrete class, which need not be a floating object.
    std::unique_ptr<TSectionBase> copy = CreateCopy(Parent);
    auto* obj = dynamic_cast<TFloatingObj*>(copy.get());
    if (!obj) return nullptr;
    // Ownership moves only after the cast has succeeded; when it fails, copy still owns the object
    // and destroys it, and null is returned.
    copy.release();
    return std::unique_ptr<TFloatingObj>(obj);
}

void TFloatingObjList::CopyFrom(TCellBasic* Parent, const TFloatingObjList& T) {
    // Clones are appended in T's order, so the increasing StartCurs order carries over; objects
    // whose clone fails are left out.
    for (int i = 0; i < T.Count(); ++i)
        if (std::unique_ptr<TFloatingObj> c = T.Items(i)->Clone(Parent)) Add(std::move(c));
}

void TFloatingObjList::Decrement(int32_t N) {
    // Walking back from the end and stopping at the first object at or before N touches only the
    // objects that move. Example: positions 3, 7 and 9 with N 5 become 3, 6 and 8 after two steps.
    for (int i = Count() - 1; i >= 0; --i) {
        TFloatingObj* o = Items(i);
        if (o->StartCurs <= N) break;
        --o->StartCurs;
    }
}

int32_t TFloatingObjList::GetObjectAt(int32_t Posn, TFloatingObj*& Obj) const {
    // Example: with objects at 4 and 10, Posn 5 gives index 1 and distance 5, Posn 4 gives
    // distance 0, and Posn 11 gives the count and so NoItemDistance.
    const int i = TObjectPositions::FirstFrom(*this, Posn);
    if (i < Count()) {
        Obj = Items(i);
        return Obj->StartCurs - Posn;
    }
    Obj = nullptr;
    return NoItemDistance;
}

TFloatingObj* TFloatingObjList::FindObject(int32_t Posn) const { return TObjectPositions::At(*this, Posn); }

bool TFloatingObjList::PtInObject(int32_t X, int32_t Y, TSectionBase*& Obj, int32_t& IX, int32_t& IY) const {
    // Tests each object's draw rectangle directly, not its PtInObject, and answers with the first
    // hit in list order.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->PtInDrawRect(X, Y, IX, IY)) {
            Obj = Items(i);
            return true;
        }
    return false;
}

bool TFloatingObjList::PtInImage(int32_t X, int32_t Y, int32_t& IX, int32_t& IY, int32_t& Posn, bool& AMap, bool& UMap,
                                 TMapItem*& MapItem, TImageObj*& ImageObj) const {
    for (int i = 0; i < Count(); ++i) {
        // Objects that are not images are passed over, even when they contain the point.
        auto* img = dynamic_cast<TImageObj*>(Items(i));
        if (!img || !img->PtInDrawRect(X, Y, IX, IY)) continue;
        AMap = img->IsMap;
        Posn = img->StartCurs;
        ImageObj = img;
        // UMap and MapItem are reset on each hit, so a hit without a matching map reports none.
        UMap = false;
        MapItem = nullptr;
        // The map is looked up by name in the document's map list, and the first match is taken.
        if (img->UseMap && img->Document())
            for (const std::unique_ptr<TMapItem>& m : img->Document()->MapList)
                if (m->MapName == img->MapName) {
                    UMap = true;
                    MapItem = m.get();
                    break;
                }
        return true;
    }
    return false;
}
