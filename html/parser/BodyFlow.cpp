// Document construction: the insertion point and its vocabulary, the body
// loop and everything that lives in a run of text (text, inline elements,
// links, fonts, rules, breaks, images and other objects, form controls).
#include <algorithm>

#include "html/layout/AttributeList.h"
#include "html/layout/ControlObjs.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/SpecialBlocks.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/Buffer.h"
#include "html/text/CodePages.h"
#include "html/text/Fonts.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"
#include "html/text/StyleParser.h"

namespace {

// Symbols the body loop hands to DoCommonSy (after the pending html attributes).
constexpr TElemSymbSet CommonInBody = TElemSymbSet{ScriptSy, BaseFontSy, MapSy, PreSy, TableSy} +
                                      TElemSymbSet::Range(HRSy, MeterEndSy) + TElemSymbSet::Range(PageSy, ObjectEndSy) +
                                      TElemSymbSet::Range(SpanSy, AEndSy) + TElemSymbSet::Range(H1Sy, H6EndSy) +
                                      TElemSymbSet::Range(LabelSy, SelectSy) +
                                      TElemSymbSet::Range(ButtonSy, TextAreaEndSy);
// Block containers that the body loop sends to DoDivEtc. The default case tests this set before
// CommonInBody.
constexpr TElemSymbSet DivLike = {DivSy,    CenterSy, ArticleSy, MainSy,       NavSy,  AsideSy,    HGroupSy,
                                  HeaderSy, FooterSy, AddressSy, BlockQuoteSy, FormSy, FieldsetSy, LegendSy};
// Start tags that DoCommonSy treats as plain inline elements. Each one pushes a property set,
// opens an inline box and changes the section's font.
constexpr TElemSymbSet InlineStarts = TElemSymbSet{SpanSy, LabelSy, ButtonSy} + TElemSymbSet::Range(BSy, TTSy) +
                                      TElemSymbSet::Range(EmSy, DfnSy) + TElemSymbSet::Range(DelSy, TimeSy);
// The matching end tags. Each pops back to the set of its start symbol, which ElementStartSymbol
// gives.
constexpr TElemSymbSet InlineEnds = TElemSymbSet{SpanEndSy, LabelEndSy, ButtonEndSy} +
                                    TElemSymbSet::Range(FontEndSy, TTEndSy) + TElemSymbSet::Range(EmEndSy, DfnEndSy) +
                                    TElemSymbSet::Range(DelEndSy, TimeEndSy);

// The contents of a textarea or the options of a select list when no
// control takes them (no form controls are made): read and dropped.
class DroppedText : public TTextAreaReceiver, public TOptionsReceiver {
public:
    // Every override does nothing, so DoTextArea and DoSelect still read the element's tokens to
    // its end while nothing is kept.
    void AddStr(const std::u16string&) override {}
    void AddStr(const std::u16string&, bool, std::unique_ptr<TStringList>, int) override {}
    void ResetToValue() override {}
};

}  // namespace

// ---- the vocabulary

TProperties* THtmlParser::TopProp() const { return FPropStack ? FPropStack->Last() : nullptr; }

// Hands the open section, if there is one, to the current section list at TagIndex. The parser's
// pointer is then reset in every case, so with no section list the open section is just discarded.
void THtmlParser::Flush() {
    if (!Section) return;
    if (SectionList) SectionList->AddSection(Section, TagIndex);
    Section.reset();
}

// Flushing first stores the text gathered so far before the new section begins. WithLink gives the
// section the current link target, so text after an open anchor stays inside the link.
// FSectionSerial counts every section made here.
void THtmlParser::NewSection(TAttributeList* Attr, bool FirstItem, bool WithLink) {
    Flush();
    if (!SectionList) return;
    Section = std::make_unique<TSection>(SectionList, Attr, TopProp(), WithLink ? CurrentURLTarget.get() : nullptr,
                                         FirstItem);
    ++FSectionSerial;
}

// Unlike NewSection, it takes no attributes and always carries the current link target.
void THtmlParser::NewPreSection(bool FirstItem) {
    Flush();
    if (!SectionList) return;
    Section = std::make_unique<TPreFormated>(SectionList, nullptr, TopProp(), CurrentURLTarget.get(), FirstItem);
    ++FSectionSerial;
}

// This can still return null, because NewSection makes nothing when there is no section list, so
// callers check the result.
TSection* THtmlParser::EnsureSection() {
    if (!Section) NewSection(nullptr);
    return Section.get();
}

// A section counts as empty only when it holds no text, no images, no form controls and no anchor
// name.
bool THtmlParser::IsEmptySection(const TSection& S) {
    return S.BuffS.empty() && S.Images.Count() == 0 && S.FormControls.Count() == 0 && !S.AnchorName;
}

void THtmlParser::PushElement() { PushElement(Sy); }

// The new set takes its class, id, title and style from the current tag's attributes, with no
// pseudo-class.
void THtmlParser::PushElement(TElemSymb Sym) {
    PushNewProp(Sym, Attributes->TheClass(), Attributes->TheID(), u"", Attributes->TheTitle(), Attributes->TheStyle());
}

// Needs a property set on the stack, since the top set is used without a check. If that set has a
// border style, the document records an inline box starting at the current source index.
void THtmlParser::OpenInlineBox() {
    TProperties* top = TopProp();
    top->SetFontBG();
    if (FDocument && top->HasBorderStyle()) FDocument->ProcessInlines(SIndex(), top, true);
}

void THtmlParser::ChangeFont() {
    if (Section) Section->ChangeFont(TopProp());
}

// The raw pointer is taken before ownership moves into the list. MoveInto then makes the block's
// own cell the list that receives what follows, until MoveBack returns to the owner cell.
void THtmlParser::AddBlock(std::unique_ptr<TBlock> B) {
    TBlock* block = B.get();
    SectionList->Add(std::move(B), TagIndex);
    MoveInto(block);
}

void THtmlParser::MoveInto(TBlock* B) { SectionList = &B->MyCell; }

void THtmlParser::MoveBack(TBlock* B) { SectionList = B->OwnerCell(); }

// ---- the body loop

void THtmlParser::DoBody(const TElemSymbSet& TermSet) {
    // The html tag's attributes wait only for the content that follows them.
    struct PendingDrop {
        // Its destructor clears the pending attributes however DoBody returns, so an html tag's
        // attributes never outlive the loop that read them.
        std::unique_ptr<TAttributeList>& Pending;
        ~PendingDrop() { Pending.reset(); }
    } drop{PendingHtmlAttributes};

    // A symbol in TermSet ends the loop without being read, so the caller still sees it. Only
    // EofSy falls through to the final Next.
    while (Sy != EofSy) {
        if (TermSet.Contains(Sy)) return;
        switch (Sy) {
        case StringSy: DoCommonSy(); break;
        case HtmlSy:
            // The html tag's attributes are kept only while the body block is still empty and no
            // table is open. The first content element applies them through
            // ApplyPendingHtmlAttributes.
            if (BodyBlock && BodyBlock->MyCell.Count() == 0 && TableLevel == 0)
                PendingHtmlAttributes = TAttributeList::CreateCopy(*Attributes);
            Next();
            break;
        case TitleElemSy: DoTitle(); break;
        case BaseSy: DoBase(); break;
        case LinkElemSy: DoStyleLink(); break;
        case MetaSy: DoMeta(CallingObject); break;
        case StyleSy:
            // The sheet reader reads the element's contents from the buffer
            // and leaves LCh at the "<" of the end tag (or 0).
            if (FDocument) ParseStyleSheet(FDocument->ParserStyles(), LCh, *Doc, FUseQuirksMode, false, u"");
            Next();
            break;
        case BgSoundSy:
            ApplyPendingHtmlAttributes();
            DoSound();
            break;
        case BodySy:
            ApplyPendingHtmlAttributes();
            DoBodyElement();
            Next();
            break;
        case PSy:
            ApplyPendingHtmlAttributes();
            DoP(TermSet);
            break;
        case OLSy:
        case ULSy:
        case DirSy:
        case MenuSy:
        case DLSy:
            ApplyPendingHtmlAttributes();
            // The list's end is read here only when DoLists reports true and the current symbol is
            // not one of this loop's terminators, which the caller must still see.
            if (DoLists(Sy, TermSet) && !TermSet.Contains(Sy)) Next();
            break;
        case LISy:
            ApplyPendingHtmlAttributes();
            // A list item outside any list is read as a lone item.
            DoListItem(liAloneSy, Sy, TermSet, false, u'1', 1);
            break;
        case DDSy:
        case DTSy:
            ApplyPendingHtmlAttributes();
            DoListItem(DLSy, Sy, TermSet, false, u'1', 1);
            break;
        case FormEndSy:
            // Controls that come after the form's end belong to no form.
            if (FDocument) FDocument->FCurrentForm = nullptr;
            Next();
            break;
        default:
            if (DivLike.Contains(Sy)) {
                ApplyPendingHtmlAttributes();
                DoDivEtc(Sy, TermSet);
            } else if (CommonInBody.Contains(Sy)) {
                ApplyPendingHtmlAttributes();
                DoCommonSy();
            } else {
                // SectionSy builds no block; other end tags, unknown tags, head.
                Next();
            }
            break;
        }
    }
    // Reached only at EofSy.
    Next();
}

// ---- text and inline content

void THtmlParser::DoCommonSy() {
    // When the property stack has no room left, the tag is skipped and nothing is pushed.
    if (InlineStarts.Contains(Sy)) {
        if (!InlineRoomLeft()) {
            Next();
            return;
        }
        PushElement();
        OpenInlineBox();
        ChangeFont();
        Next();
        return;
    }
    if (InlineEnds.Contains(Sy)) {
        PopElement(ElementStartSymbol(Sy));
        ChangeFont();
        Next();
        return;
    }
    switch (Sy) {
    // Without an open section, text starts one only when it is not empty and is not a single
    // space, so white space between blocks makes no section.
    case StringSy:
        if (Section) {
            Section->AddTokenObj(*LCToken);
        } else if (LCToken->Count() > 0 && LCToken->S() != u" ") {
            NewSection(Attributes.get());
            if (Section) Section->AddTokenObj(*LCToken);
        }
        Next();
        break;
    case ScriptSy:
        DoScript(FDocument ? TScriptHandler(FDocument->ScriptEvent) : TScriptHandler());
        Next();
        break;
    case BaseFontSy:
    case FontSy:
        // The font tag's values go into a new top set, and ChangeFont then hands that set to the
        // open section.
        DoFont(false);
        ChangeFont();
        Next();
        break;
    case HRSy: DoHorizontalRule(); break;
    case BRSy: DoBr(TElemSymbSet()); break;
    case ImageSy:
    case PanelSy:
    case IFrameSy:
    case ProgressSy:
    case MeterSy: DoInlineObject(); break;
    case MapSy: DoMap(); break;
    case PageSy:
        // Flushing first puts the page block after the text read before it.
        Flush();
        if (SectionList) SectionList->Add(std::make_unique<TPage>(SectionList, nullptr, TopProp()), TagIndex);
        Next();
        break;
    case ObjectSy: {
        // The reader state that DoObjects saves is not used here.
        TReaderState state;
        DoObjects(state);
        break;
    }
    case NoBrSy:
    case NoBrEndSy:
        SetNoBreak(Sy == NoBrSy);
        Next();
        break;
    case WbrSy:
        // An optional break point needs an open section; outside one, the tag is only read.
        if (Section) Section->AddOpBrk();
        Next();
        break;
    case ASy:
        DoA();
        Next();
        break;
    case AEndSy:
        EndHRef();
        Next();
        break;
    case H1Sy:
    case H2Sy:
    case H3Sy:
    case H4Sy:
    case H5Sy:
    case H6Sy: DoHeading(); break;
    case PreSy: {
        TAttribute* wrap = nullptr;
        // With no wrap attribute, DoPre reads the whole element. With one, the PreEndSy case below
        // pops the set pushed here.
        if (Attributes->Find(WrapSy, wrap)) {
            // Wrapped preformatted text is ordinary flow until its end tag pops the set.
            Flush();
            if (InlineRoomLeft()) PushElement();
            Next();
        } else {
            DoPre();
        }
        break;
    }
    case PreEndSy:
        PopElement(PreSy);
        Next();
        break;
    case TableSy: DoTable(); break;
    case TextAreaSy:
    case SelectSy:
    case InputSy: DoFormControl(); break;
    default:
        // ObjectEndSy, heading and textarea end tags, and anything else.
        Next();
        break;
    }
}

// Flushing first makes the rule a block of its own after the preceding text. The rule line and its
// block are built from the same top set. The block is added to the list before the line goes into
// the block's cell, through a pointer kept because the block itself has been moved.
void THtmlParser::DoHorizontalRule() {
    Flush();
    if (!SectionList) {
        Next();
        return;
    }
    PushElement();
    auto line = std::make_unique<THorzLine>(SectionList, Attributes.get(), TopProp());
    auto block = std::make_unique<THRBlock>(SectionList, Attributes.get(), TopProp());
    block->MyHRule = line.get();
    block->Align = line->Align;
    THRBlock* rule = block.get();
    SectionList->Add(std::move(block), TagIndex);
    rule->MyCell.Add(std::move(line), TagIndex);
    PopElement(HRSy);
    Next();
}

void THtmlParser::DoInlineObject(bool ReadNext) {
    // The symbol picks the adder below, and every symbol other than image, panel, iframe and
    // progress gets a meter. With ReadNext false, the following token is left to the caller.
    const TElemSymb sym = Sy;
    if (!EnsureSection()) {
        if (ReadNext) Next();
        return;
    }
    PushElement();
    OpenInlineBox();
    TProperties* top = TopProp();
    TSizeableObj* object = nullptr;
    switch (sym) {
    case ImageSy: object = Section->AddImage(Attributes.get(), SectionList, TagIndex, top); break;
    case PanelSy: object = Section->AddPanel(Attributes.get(), SectionList, TagIndex, top); break;
    case IFrameSy: object = Section->AddFrame(Attributes.get(), SectionList, TagIndex, top); break;
    case ProgressSy: object = Section->AddProgress(Attributes.get(), SectionList, TagIndex, top); break;
    default: object = Section->AddMeter(Attributes.get(), SectionList, TagIndex, top); break;
    }
    if (object) object->ProcessProperties(top);
    PopElement(sym);
    if (ReadNext) Next();
}

void THtmlParser::DoFormControl(bool ReadNext) {
    const TElemSymb sym = Sy;
    if (!EnsureSection()) {
        if (ReadNext) Next();
        return;
    }
    PushElement();
    TFormControlObjBase* control =
        Section->AddFormControl(sym, FDocument, Attributes.get(), SectionList, TagIndex, TopProp());
    // Used when no control was made or the control does not take the contents, so the element's
    // tokens are still read.
    DroppedText dropped;
    bool keepSymbol = false;
    if (sym == TextAreaSy) {
        auto* receiver = dynamic_cast<TTextAreaReceiver*>(control);
        DoTextArea(receiver ? *receiver : static_cast<TTextAreaReceiver&>(dropped));
    } else if (sym == SelectSy) {
        auto* receiver = dynamic_cast<TOptionsReceiver*>(control);
        DoSelect(receiver ? *receiver : static_cast<TOptionsReceiver&>(dropped));
        // A list left open ends at the tag that ended it; that tag is not lost.
        keepSymbol = Sy != SelectEndSy;
    }
    if (control) control->ProcessProperties(TopProp());
    PopElement(sym);
    // For example, a select ended by a TD start tag stops with Sy at TDSy, and keepSymbol keeps
    // that token for the caller.
    if (ReadNext && !keepSymbol) Next();
}

// ---- links

void THtmlParser::DoA() {
    // An open link ends before a new one starts, so links never nest.
    if (InHref) EndHRef();
    TAttribute* href = nullptr;
    std::u16string pseudo;
    if (Attributes->Find(HrefSy, href)) {
        InHref = true;
        TAttribute* target = nullptr;
        const std::u16string targetName = Attributes->Find(TargetSy, target) ? target->Name : std::u16string();
        CurrentURLTarget->Assign(href->Name, targetName, Attributes.get(), SIndex());
        TAttribute* tabIndex = nullptr;
        if (Attributes->Find(TabIndexSy, tabIndex)) CurrentURLTarget->TabIndex = tabIndex->Value;
        // Only anchors with an href get the link pseudo-class for the style lookup.
        pseudo = u"link";
    }
    if (InlineRoomLeft()) {
        PushNewProp(ASy, Attributes->TheClass(), Attributes->TheID(), pseudo, Attributes->TheTitle(),
                    Attributes->TheStyle());
        TopProp()->SetFontBG();
        OpenInlineBox();
    }
    // An open section just takes the new font; otherwise a new section starts with the top set in
    // force.
    if (Section) ChangeFont();
    else NewSection(nullptr);

    TAttribute* name = nullptr;
    if (Attributes->Find(NameSy, name) && Section) {
        // The name is stored upper-cased without a leading '#', so "#top" becomes "TOP", recorded
        // at the current source index.
        std::u16string anchor = UpperCaseString(name->Name);
        if (!anchor.empty() && anchor[0] == u'#') anchor.erase(0, 1);
        if (FDocument) FDocument->AddChPosObjectToIDNameList(anchor, SIndex());
        Section->AnchorName = true;
    }
    // The section is told that the link starts, with its target and the anchor's attributes;
    // EndHRef later tells it that the link ends.
    if (href && Section) Section->HRef(true, FDocument, CurrentURLTarget.get(), Attributes.get(), TopProp());
    // A self-closing anchor ends at once.
    if (IsXhtmlEndSy) EndHRef();
}

void THtmlParser::EndHRef() {
    // The link's end is recorded in the document's link list at the current index before the
    // target is cleared. The A set is popped even when no link was open.
    if (InHref) {
        if (FDocument && FDocument->LinkList) CurrentURLTarget->SetLast(FDocument->LinkList.get(), SIndex());
        CurrentURLTarget->Clear();
        InHref = false;
    }
    PopElement(ASy);
    if (Section) Section->HRef(false, FDocument, CurrentURLTarget.get(), nullptr, TopProp());
}

// ---- fonts

void THtmlParser::DoFont(bool Pre) {
    // The first pass only gathers values. The charset alone takes effect at once, on the current
    // top set and on the buffer, even when no set is pushed later.
    const bool baseFont = Sy == BaseFontSy;
    int charSet = 1;
    bool assignCharSet = false;
    TColor color = clNone;
    bool hasColor = false;
    std::u16string faces;
    int32_t size = 0;
    bool hasSize = false;
    for (int i = 0; i < Attributes->Count(); ++i) {
        TAttribute* a = Attributes->GetAttribute(i);
        switch (a->Which) {
        case CharSetSy: {
            const int codePage = CharsetNameToCodePage(a->Name);
            if (codePage < 0) break;
            TProperties* top = TopProp();
            top->SetCodePage(codePage);
            Doc->SetCodePage(codePage);
            charSet = top->CharSet();
            a->CodePage = top->CodePage();
            assignCharSet = true;
            break;
        }
        case ColorSy: hasColor = TryTextToColor(a->Name, false, color); break;
        case FaceSy:
            // A basefont tag takes no face.
            if (!baseFont && !a->Name.empty()) faces = a->Name;
            break;
        case SizeSy: {
            int64_t value = a->Value;
            const std::u16string text = TrimString(a->Name);
            // A signed size of two or more characters is relative to BaseFontSize. With
            // BaseFontSize 3, "+2" with Value 2 gives 5, and "-5" with Value -5 gives -2, which is
            // clamped to 1. The range 1 to 7 indexes the size step tables, and a basefont tag also
            // makes the result the new base size.
            if (text.size() >= 2 && (text[0] == u'+' || text[0] == u'-')) value += BaseFontSize;
            size = int32_t(std::clamp<int64_t>(value, 1, 7));
            hasSize = true;
            if (baseFont) BaseFontSize = size;
            break;
        }
        default: break;
        }
    }

    // Too deep a stack leaves the set around the tag as it is.
    if (!InlineRoomLeft()) return;
    PushElement();
    TProperties* top = TopProp();
    top->SetFontBG();
    OpenInlineBox();

    if (hasColor) top->Props[Color] = int64_t(color | ColorPaletteFlag());
    // Pre selects the step table for preformatted text.
    if (hasSize) top->Props[FontSize] = (Pre ? PreFontSizeSteps : FontSizeSteps)[size_t(size)];
    if (!faces.empty()) {
        // A list that names no installed face leaves the inherited one.
        const std::u16string face = FindInstalledFont(faces);
        if (!face.empty()) top->Props[FontFamily] = face;
    }
    // The set keeps the code page it inherited (not -1), so that references
    // in the text that follows still decode through it.
    if (assignCharSet) top->AssignCharSetAndCodePage(charSet, top->CodePage());
    top->TheFont.reset();  // made again from the values just set
}
