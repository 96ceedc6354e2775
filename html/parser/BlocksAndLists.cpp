// Document construction: paragraphs, line breaks, headings, division-like
// blocks, centred text, forms, field sets and legends, and lists with their
// items.
#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/SpecialBlocks.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"

namespace {

// What a paragraph holds; any other symbol ends it.
constexpr TElemSymbSet ParagraphContent =
    TElemSymbSet{CommandSy, StringSy, ScriptSy,    ScriptEndSy, BaseFontSy,    BRSy,       ImageSy,
                 PanelSy,   IFrameSy, IFrameEndSy, ProgressSy,  ProgressEndSy, MeterSy,    MeterEndSy,
                 MapSy,     PageSy,   ObjectSy,    ObjectEndSy, LabelSy,       LabelEndSy, TextAreaSy,
                 SelectSy,  ButtonSy, ButtonEndSy, InputSy,     TextAreaEndSy} +
    TElemSymbSet::Range(SpanSy, AEndSy);

// Unlike ParagraphContent this takes HRSy and leaves out the IFrame, Map and Page symbols, so
// those end a heading; CommandSy is skipped by DoHeading's own loop.
constexpr TElemSymbSet HeadingContent =
    TElemSymbSet{StringSy,   ScriptSy,      ScriptEndSy, BaseFontSy,  HRSy,     BRSy,         ImageSy, PanelSy,
                 ProgressSy, ProgressEndSy, MeterSy,     MeterEndSy,  ObjectSy, ObjectEndSy,  LabelSy, LabelEndSy,
                 TextAreaSy, SelectSy,      ButtonSy,    ButtonEndSy, InputSy,  TextAreaEndSy} +
    TElemSymbSet::Range(SpanSy, AEndSy);
// SectionSy is absent here although DivLikeBlocks has it, so a section tag ends a heading rather
// than nesting in it.
constexpr TElemSymbSet HeadingBlocks = {DivSy, ArticleSy, MainSy, NavSy, AsideSy, HGroupSy, HeaderSy, FooterSy};

// Every symbol here gets the same treatment in DoDivEtc: one TBlock unless the display is inline,
// then the body up to the matching end tag.
constexpr TElemSymbSet DivLikeBlocks = {DivSy,   ArticleSy, SectionSy, MainSy,  NavSy,
                                        AsideSy, HGroupSy,  HeaderSy,  FooterSy};

// Symbols inside a list but outside any item, handed straight to DoCommonSy, including whole
// headings, PRE and tables.
constexpr TElemSymbSet ListContent =
    TElemSymbSet{StringSy, ScriptSy,  BaseFontSy, PageSy, ObjectSy, ObjectEndSy, MarkSy,
                 TimeSy,   MarkEndSy, TimeEndSy,  ASy,    AEndSy,   PreSy,       TableSy} +
    TElemSymbSet::Range(HRSy, MapSy) + TElemSymbSet::Range(SpanSy, DfnEndSy) + TElemSymbSet::Range(H1Sy, H6EndSy) +
    TElemSymbSet::Range(LabelSy, SelectSy) + TElemSymbSet::Range(ButtonSy, TextAreaEndSy);
// These blocks inside a list also end at ListItemEnds, so an unclosed div stops at the next LI,
// DD, DT or list end.
constexpr TElemSymbSet ListDivs = {DivSy,   CenterSy, ArticleSy, MainSy,   NavSy,
                                   AsideSy, HGroupSy, HeaderSy,  FooterSy, FormSy};
constexpr TElemSymbSet ListItemEnds = {EofSy, LISy, DDSy, DTSy, OLEndSy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy};
constexpr TElemSymbSet Lists = {OLSy, ULSy, DirSy, MenuSy, DLSy};
// Checked only on the symbol right after the list's start tag; any of these closes the list as
// empty, even when it is another list's end tag.
constexpr TElemSymbSet EmptyListEnds = {BlockQuoteEndSy, OLEndSy, ULEndSy, DirEndSy, MenuEndSy, DLEndSy};

// What a list item hands to DoCommonSy; blocks, nested lists and tables have their own branches in
// DoListItem, and anything not in a set ends the item.
constexpr TElemSymbSet ItemContent =
    TElemSymbSet{StringSy, ScriptSy, ScriptEndSy, BaseFontSy, PageSy, ObjectSy, ObjectEndSy} +
    TElemSymbSet::Range(BRSy, MapSy) + TElemSymbSet::Range(SpanSy, AEndSy) + TElemSymbSet::Range(H1Sy, H6Sy) +
    TElemSymbSet::Range(LabelSy, SelectSy) + TElemSymbSet::Range(ButtonSy, TextAreaEndSy);
constexpr TElemSymbSet ItemBlocks =
    TElemSymbSet{DivSy, CenterSy, ArticleSy, MainSy, NavSy, AsideSy, FormSy, FieldsetSy} +
    TElemSymbSet::Range(HGroupSy, BlockQuoteSy);
constexpr TElemSymbSet ItemLists = TElemSymbSet{OLSy} + TElemSymbSet::Range(ULSy, DLSy);

// One more level of nested blocks while a block is being read.
class BlockLevelScope {
public:
    // The destructor undoes the increment on every return path, so early returns in the block
    // builders keep BlockLevel balanced.
    explicit BlockLevelScope(int32_t& Level) : FLevel(Level) { ++FLevel; }
    ~BlockLevelScope() { --FLevel; }
    BlockLevelScope(const BlockLevelScope&) = delete;
    BlockLevelScope& operator=(const BlockLevelScope&) = delete;

private:
    int32_t& FLevel;
};

// Returns the lowercased ALIGN value only for the four known keywords, with "middle" mapped to
// "center"; e.g. "MIDDLE" gives "center" and "top" gives an empty string, meaning no alignment.
std::u16string alignOf(const TAttributeList& Attributes) {
    TAttribute* a = nullptr;
    if (!Attributes.Find(AlignSy, a)) return {};
    const std::u16string v = LowerCaseString(a->Name);
    if (v == u"left" || v == u"center" || v == u"right" || v == u"justify") return v;
    if (v == u"middle") return u"center";
    return {};
}

}  // namespace

// Block and table nesting count together against one limit; each builder checks it first and, when
// over, skips just the tag.
bool THtmlParser::AtBlockLimit() const { return BlockLevel + TableLevel > MaxBlockLevel; }

std::u16string THtmlParser::GetAlign() { return alignOf(*Attributes); }

// An empty result leaves TextAlign as the pushed properties already had it.
void THtmlParser::ApplyAlign() {
    const std::u16string align = GetAlign();
    if (!align.empty()) TopProp()->Props[TextAlign] = align;
}

// Only when MyCell.CheckLastBottomMargin() returns true does the block get bottom margin 14,
// flagged BottomAuto.
void THtmlParser::FixBottomMargin(TBlock* B) {
    if (B->MyCell.CheckLastBottomMargin()) {
        B->MargArray.Set(MarginBottom, 14);
        B->BottomAuto = true;
    }
}

// ---- paragraphs and breaks

void THtmlParser::DoP(const TElemSymbSet& TermSet) {
    // Returning here leaves PSy current for the caller, whose terminator set ends on it.
    if (TermSet.Contains(PSy)) return;
    if (!SectionList) {
        Next();
        return;
    }
    Flush();
    SkipWhiteSpace();
    // Runs of empty paragraphs collapse into one, described by the last tag.
    std::unique_ptr<TAttributeList> tag = TAttributeList::CreateCopy(*Attributes);
    Next();
    // E.g. <p class=a></p><p class=b> gives one paragraph with class b; the whitespace between the
    // tags is skipped as well.
    while (Sy == PSy || Sy == PEndSy) {
        if (Sy == PSy) tag = TAttributeList::CreateCopy(*Attributes);
        SkipWhiteSpace();
        Next();
    }
    const std::u16string align = alignOf(*tag);
    // Align and properties come from the kept copy, because Attributes now belongs to the first
    // content symbol.
    PushNewProp(PSy, tag->TheClass(), tag->TheID(), u"", tag->TheTitle(), tag->TheStyle());
    if (!align.empty()) TopProp()->Props[TextAlign] = align;
    auto made = std::make_unique<TBlock>(SectionList, tag.get(), TopProp());
    TBlock* block = made.get();
    AddBlock(std::move(made));

    // Stops at a terminator or at any symbol outside ParagraphContent, such as DivSy or TableSy,
    // which the caller then reads.
    while (!TermSet.Contains(Sy) && ParagraphContent.Contains(Sy)) {
        if (Sy == CommandSy) Next();
        else DoCommonSy();
    }
    // A table right after the paragraph meets it with no bottom margin.
    if (Sy == TableSy) block->MargArray.Set(MarginBottom, 0);
    Flush();
    // An open link is closed before the element is popped, so it does not run on past the
    // paragraph.
    if (InHref) EndHRef();
    PopElement(PSy);
    MoveBack(block);
    // Only a paragraph end is consumed; any other stopping symbol is left to the caller.
    if (Sy == PEndSy) Next();
}

void THtmlParser::DoBr(const TElemSymbSet& TermSet) {
    if (TermSet.Contains(BRSy)) return;
    TAttribute* clear = nullptr;
    // With CLEAR the break becomes a new section and no break character; without it BrkCh is
    // added, after making a section when there is none.
    const bool clearForm = Attributes->Find(ClearSy, clear);
    bool before = false, after = false, intact = false;
    // The BR properties are pushed only to read the page-break settings of the tag's class and
    // style, and are popped at once.
    auto readPageBreaks = [&] {
        PushNewProp(BRSy, Attributes->TheClass(), u"", u"", u"", Attributes->TheStyle());
        TopProp()->GetPageBreaks(before, after, intact);
        PopElement(BRSy);
    };
    if (clearForm) {
        if (Section) Flush();
        NewSection(Attributes.get(), false);
        readPageBreaks();
    } else {
        if (!Section) NewSection(Attributes.get(), false);
        if (Section) Section->AddChar(BrkCh, TagIndex);
        Flush();
        readPageBreaks();
    }
    // Either a before or an after break adds one TPage, after a Flush so it follows the text
    // already read.
    const bool page = before || after;
    if (page && SectionList) {
        Flush();
        SectionList->Add(std::make_unique<TPage>(SectionList, nullptr, TopProp()), TagIndex);
    }
    // With CLEAR and no page break the section made above is kept; every other case starts a fresh
    // section after the break.
    if (!clearForm || page) NewSection(Attributes.get(), false);
    Next();
}

// ---- headings

void THtmlParser::DoHeading() {
    // Too deep or no section list: the heading tag is dropped and its text flows into the
    // surrounding block.
    if (AtBlockLimit() || !SectionList) {
        Next();
        return;
    }
    BlockLevelScope level(BlockLevel);
    const TElemSymb start = Sy;
    // The end symbol is passed as the terminator to nested divs, so a heading's end tag also
    // closes an unclosed div inside it.
    const TElemSymb end = ElementEndSymbol(start);
    Flush();
    PushElement();
    ApplyAlign();
    std::unique_ptr<TAttributeList> tag = TAttributeList::CreateCopy(*Attributes);
    SkipWhiteSpace();
    Next();
    // A CENTER right after the heading's start centres the whole heading; its end tag is not
    // consumed here.
    if (Sy == CenterSy) {
        TopProp()->Props[TextAlign] = std::u16string(u"center");
        Next();
    }
    // Built from the copy because Next has already replaced Attributes.
    auto made = std::make_unique<TBlock>(SectionList, tag.get(), TopProp());
    TBlock* block = made.get();
    AddBlock(std::move(made));
    NewSection(tag.get());

    for (;;) {
        if (Sy == CommandSy) Next();
        else if (HeadingContent.Contains(Sy)) DoCommonSy();
        else if (Sy == PSy) DoP(TElemSymbSet());
        else if (HeadingBlocks.Contains(Sy)) DoDivEtc(Sy, TElemSymbSet{end});
        else break;
    }
    Flush();
    PopElement(start);
    MoveBack(block);
    if (Sy == end) Next();
}

// ---- division-like blocks, centred text, forms, field sets, legends

void THtmlParser::DoDivEtc(TElemSymb Sym, const TElemSymbSet& TermSet) {
    if (AtBlockLimit() || !SectionList) {
        // Too deep: the tag is dropped and its contents flow on.
        Next();
        return;
    }
    BlockLevelScope level(BlockLevel);
    const TElemSymb end = ElementEndSymbol(Sym);

    if (DivLikeBlocks.Contains(Sym)) {
        Flush();
        PushElement();
        const bool inlineDisplay = TopProp()->GetDisplay() == pdInline;
        ApplyAlign();
        TBlock* block = nullptr;
        // With inline display no block is made, and the new section is not told to start a block,
        // but the content is still read to the end tag.
        if (!inlineDisplay) {
            auto made = std::make_unique<TBlock>(SectionList, Attributes.get(), TopProp());
            block = made.get();
            AddBlock(std::move(made));
        }
        NewSection(nullptr, !inlineDisplay);
        Next();
        // Adding the outer terminators means an enclosing end tag also closes an unclosed div.
        DoBody(TermSet + TElemSymbSet{end});
        Flush();
        if (InHref) EndHRef();
        PopElement(Sym);
        if (block) {
            FixBottomMargin(block);
            MoveBack(block);
        }
        if (Sy == end) Next();
        return;
    }

    switch (Sym) {
    // CENTER only pushes centring properties; it makes no block and no new section.
    case CenterSy:
        Flush();
        PushNewProp(CenterSy, u"", u"", u"", u"", nullptr);
        Next();
        DoBody(TermSet + TElemSymbSet{CenterEndSy});
        Flush();
        PopElement(CenterSy);
        if (Sy == CenterEndSy) Next();
        break;
    case AddressSy:
    case BlockQuoteSy:
        Flush();
        // ADDRESS and BLOCKQUOTE are built by DoLists; either end tag is consumed, but only when
        // DoLists actually built the block.
        if (DoLists(Sym, TermSet + TElemSymbSet{AddressEndSy, BlockQuoteEndSy}) &&
            (Sy == AddressEndSy || Sy == BlockQuoteEndSy))
            Next();
        break;
    case FormSy:
        // A form inside a form ends the outer form's block and starts its own.
        do {
            Flush();
            PushElement();
            auto made = std::make_unique<TBlock>(SectionList, Attributes.get(), TopProp());
            TBlock* block = made.get();
            AddBlock(std::move(made));
            // Without a document the block is still built, but no form object is registered.
            if (FDocument)
                FDocument->FCurrentForm =
                    FDocument->AddForm(FDocument->ObjectFactory().CreateForm(FDocument, Attributes.get()));
            Next();
            DoBody(TermSet + TElemSymbSet{FormSy, FormEndSy});
            Flush();
            PopElement(FormSy);
            FixBottomMargin(block);
            MoveBack(block);
            if (Sy == FormEndSy) {
                if (FDocument) FDocument->FCurrentForm = nullptr;
                Next();
            }
        } while (Sy == FormSy);
        break;
    case FieldsetSy: {
        Flush();
        PushElement();
        ApplyAlign();
        auto made = std::make_unique<TFieldsetBlock>(SectionList, Attributes.get(), TopProp());
        TFieldsetBlock* block = made.get();
        AddBlock(std::move(made));
        // New sections before and after keep the field set's content apart from the surrounding
        // text.
        NewSection(nullptr);
        Next();
        DoBody(TermSet + TElemSymbSet{FieldsetEndSy});
        Flush();
        PopElement(FieldsetSy);
        FixBottomMargin(block);
        MoveBack(block);
        NewSection(nullptr);
        if (Sy == FieldsetEndSy) Next();
        break;
    }
    case LegendSy: {
        Flush();
        PushElement();
        ApplyAlign();
        // Inside a field set the legend goes to the set's legend cell; elsewhere it is ordinary flow.
        auto* fieldset = dynamic_cast<TFieldsetBlock*>(SectionList->OwnerBlock());
        if (fieldset) SectionList = fieldset->FLegend.get();
        NewSection(nullptr);
        Next();
        DoBody(TermSet + TElemSymbSet{LegendEndSy});
        Flush();
        PopElement(LegendSy);
        if (fieldset) SectionList = &fieldset->MyCell;
        NewSection(nullptr);
        if (Sy == LegendEndSy) Next();
        break;
    }
    // Any other symbol is skipped.
    default: Next(); break;
    }
}

// ---- lists

bool THtmlParser::DoLists(TElemSymb Sym, const TElemSymbSet& TermSet) {
    if (AtBlockLimit() || !SectionList) {
        Next();
        return false;
    }
    BlockLevelScope level(BlockLevel);
    const TElemSymb end = ElementEndSymbol(Sym);

    int64_t start = 1;  // items go on counting past the largest START
    char16_t indexType = u'1';
    bool plain = false;
    TAttribute* a = nullptr;
    if (Sym == OLSy) {
        // A negative START falls back to 1; zero is kept, e.g. START=-3 numbers from 1.
        if (Attributes->Find(StartSy, a)) start = a->Value < 0 ? 1 : a->Value;
        // Only the first character of TYPE is kept, e.g. "i" or "A".
        if (Attributes->Find(TypeSy, a) && !a->Name.empty()) indexType = a->Name[0];
    } else if (Sym == ULSy) {
        TAttribute* p = nullptr;
        const std::u16string type = Attributes->Find(TypeSy, a) ? LowerCaseString(a->Name) : std::u16string();
        // A PLAIN attribute or TYPE none or plain gives plain; disc, circle and square pick d, c
        // and s, and any other type keeps 1.
        plain = Attributes->Find(PlainSy, p) || type == u"none" || type == u"plain";
        if (type == u"disc") indexType = u'd';
        else if (type == u"circle") indexType = u'c';
        else if (type == u"square") indexType = u's';
    }

    Flush();
    PushElement();
    auto made = std::make_unique<TListBlock>(SectionList, Attributes.get(), TopProp());
    TListBlock* block = made.get();
    AddBlock(std::move(made));
    Next();
    // The closing symbol stays current for the caller to consume, and ListLevel is never raised
    // for an empty list.
    if (EmptyListEnds.Contains(Sy)) {
        // An empty list: its own set goes (whatever end tag closed it).
        PopElement(Sym);
        MoveBack(block);
        return true;
    }
    // Only OL, UL, DIR, MENU and DL raise ListLevel; ADDRESS and BLOCKQUOTE also come through here
    // but do not.
    const bool counted = Lists.Contains(Sym);
    if (counted) ++ListLevel;

    // The list's own end tag is not consumed here; each caller calls Next after a true return.
    while (Sy != EofSy && Sy != end && !TermSet.Contains(Sy)) {
        if (ListContent.Contains(Sy)) {
            DoCommonSy();
        } else if (Sy == PSy) {
            DoP(TermSet);
        } else if (ListDivs.Contains(Sy)) {
            DoDivEtc(Sy, TermSet + ListItemEnds);
        } else if (Sy == AddressSy || Sy == BlockQuoteSy) {
            DoDivEtc(Sy, TermSet);
        } else if (Lists.Contains(Sy)) {
            // A nested list's end is consumed only when it is not also an outer terminator, which
            // is left for the outer list.
            if (DoLists(Sy, TermSet) && !TermSet.Contains(Sy)) Next();
        } else if (Sy == LISy || Sy == DDSy || Sy == DTSy) {
            TAttribute* value = nullptr;
            // A nonzero VALUE resets the counter: LI, LI VALUE=10, LI are numbered 1, 10, 11.
            if (Sy == LISy && Attributes->Find(ValueSy, value) && value->Value != 0) start = value->Value;
            DoListItem(Sym, Sy, TermSet, plain, indexType, start);
            // The counter also advances after DD and DT items.
            ++start;
        } else {
            Next();
        }
    }

    Flush();
    FixBottomMargin(block);
    block->CollapseBottomMargins();
    if (InHref) EndHRef();
    PopElement(Sym);
    MoveBack(block);
    if (counted) --ListLevel;
    return true;
}

void THtmlParser::DoListItem(TElemSymb ListKind, TElemSymb Sym, const TElemSymbSet& TermSet, bool Plain,
                             char16_t IndexType, int64_t Number) {
    if (AtBlockLimit() || !SectionList) {
        Next();
        return;
    }
    BlockLevelScope level(BlockLevel);
    Flush();
    // PushElement gets the item's symbol, which PopElement matches at the end.
    PushElement(Sym);
    auto made = std::make_unique<TBlockLI>(SectionList, Attributes.get(), TopProp(), ListKind, Plain, IndexType, Number,
                                           ListLevel);
    TBlockLI* item = made.get();
    // Added straight to SectionList rather than through AddBlock, then MoveInto sends the
    // following sections into the item's cell.
    SectionList->Add(std::move(made), TagIndex);
    MoveInto(item);
    NewSection(nullptr);
    // The serial is kept after NewSection; when it has not changed at the end, no later section
    // was started in the item.
    const uint64_t first = FSectionSerial;
    SkipWhiteSpace();
    Next();

    for (;;) {
        if (Sy == CommandSy || Sy == PEndSy) {
            Next();
        } else if (ItemContent.Contains(Sy)) {
            DoCommonSy();
        } else if (Sy == PSy) {
            // Under ADDRESS or BLOCKQUOTE, where ListKind is not a list, a paragraph ends the
            // item.
            if (!Lists.Contains(ListKind)) break;  // a lone item ends at a paragraph
            DoP(TElemSymbSet());
        } else if (ItemBlocks.Contains(Sy)) {
            DoDivEtc(Sy, TermSet);
        } else if (ItemLists.Contains(Sy)) {
            // The nested list's end tag is consumed only when the list was built; the margin
            // check's result is not used here.
            if (DoLists(Sy, TermSet)) {
                item->MyCell.CheckLastBottomMargin();
                Next();
            }
        } else if (Sy == TableSy) {
            DoTable();
        } else {
            // Anything else, such as the next LI or the list's end, ends the item and is left for
            // DoLists.
            break;
        }
    }

    // An empty item gets a non-breaking space, so that its marker has a line.
    if (Section && FSectionSerial == first && Section->BuffS.empty()) Section->AddChar(0xA0, TagIndex);
    Flush();
    item->MyCell.CheckLastBottomMargin();
    item->CollapseBottomMargins();
    PopElement(Sym);
    MoveBack(item);
}
