// Document construction: preformatted text. The contents of "pre" are read
// character by character, each line a preformatted section of its own, with
// the tags that may appear inside (fonts, breaks, objects, controls, inline
// elements, links, paragraphs and forms) taken as they come.
#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/SpecialBlocks.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/Properties.h"

namespace {

constexpr char16_t CR = u'\r';

constexpr TElemSymbSet InlineStarts = TElemSymbSet{SpanSy, LabelSy, ButtonSy} + TElemSymbSet::Range(BSy, TTSy) +
                                      TElemSymbSet::Range(EmSy, DfnSy) + TElemSymbSet::Range(DelSy, TimeSy);
constexpr TElemSymbSet InlineEnds = TElemSymbSet{SpanEndSy, LabelEndSy, ButtonEndSy} +
                                    TElemSymbSet::Range(BEndSy, TTEndSy) + TElemSymbSet::Range(EmEndSy, DfnEndSy) +
                                    TElemSymbSet::Range(DelEndSy, TimeEndSy);
constexpr TElemSymbSet Objects = {ImageSy, PanelSy, IFrameSy, ProgressSy, MeterSy};
constexpr TElemSymbSet Controls = {TextAreaSy, SelectSy, InputSy};
constexpr TElemSymbSet PreEnds = {PreEndSy, TableSy, THEndSy, TDEndSy};

}  // namespace

// What DoPre keeps while it reads one "pre".
struct THtmlParser::TPreBuild {
    TTokenObj Text;  // the text read since it was last handed to the section
    int Mark = 0;
    ThtWhiteSpaceStyle WhiteSpace = wsNormal;
    TBlock* Pre = nullptr;
    TBlock* Paragraph = nullptr;  // a "p" block open inside
    TBlock* Form = nullptr;       // a "form" block open inside
};

void THtmlParser::DoPre() {
    if (!SectionList) {
        Next();
        return;
    }
    TPreBuild t;
    Flush();
    PushElement(PreSy);
    t.Mark = FPropStack->Count() - 1;
    if (!ParseWhiteSpaceKeyword(VarStr(TopProp()->Props[piWhiteSpace]), t.WhiteSpace)) t.WhiteSpace = wsNormal;
    auto made = std::make_unique<TBlock>(SectionList, Attributes.get(), TopProp());
    t.Pre = made.get();
    AddBlock(std::move(made));
    NewPreSection(true);

    bool stop = false;
    while (!stop) {
        if (LCh == 0) break;
        if (LCh <= 8) {
            GetCh();
            continue;
        }
        if (LCh == CR) {
            HandOverPreTextAndFlush(t);
            NewPreSection(false);
            GetCh();
            continue;
        }
        if (LCh != u'<') {
            GetText(t.WhiteSpace, t.Text);
            continue;
        }
        Next();
        stop = DoPreTag(t);
    }
    FinishPre(t);
}

void THtmlParser::HandOverPreText(TPreBuild& T) {
    if (Section && T.Text.Count() > 0) Section->AddTokenObj(T.Text);
    T.Text.Clear();
}

void THtmlParser::HandOverPreTextAndFlush(TPreBuild& T) {
    HandOverPreText(T);
    Flush();
}

void THtmlParser::EndPreParagraph(TPreBuild& T) {
    HandOverPreText(T);
    if (Section && IsEmptySection(*Section)) Section.reset();
    else Flush();
    PopElement(PSy);
    MoveBack(T.Paragraph);
    T.Paragraph = nullptr;
}

void THtmlParser::EndPreForm(TPreBuild& T) {
    if (FDocument) FDocument->FCurrentForm = nullptr;
    HandOverPreTextAndFlush(T);
    PopElement(FormSy);
    MoveBack(T.Form);
    T.Form = nullptr;
}

// The tag just read inside "pre"; true when it ends the "pre".
bool THtmlParser::DoPreTag(TPreBuild& T) {
    const TElemSymb sym = Sy;
    if (InlineStarts.Contains(sym)) {
        if (InlineRoomLeft()) {
            HandOverPreText(T);
            PushElement();
            OpenInlineBox();
            ChangeFont();
        }
    } else if (sym == FontEndSy) {
        // Only a font opened inside this "pre" is closed here.
        if (FPropStack->Count() - 1 > T.Mark) {
            PopElement(FontSy);
            HandOverPreText(T);
            ChangeFont();
        }
    } else if (InlineEnds.Contains(sym)) {
        HandOverPreText(T);
        PopElement(ElementStartSymbol(sym));
        ChangeFont();
    } else if (Objects.Contains(sym) || Controls.Contains(sym)) {
        HandOverPreText(T);
        if (Objects.Contains(sym)) DoInlineObject(false);
        else DoFormControl(false);
        // A select list left open ends at the tag that ended it.
        if (sym == SelectSy && PreEnds.Contains(Sy)) return true;
    } else {
        return DoPreOtherTag(T, sym);
    }
    return false;
}

// Tags inside "pre" other than inline elements, objects and controls.
bool THtmlParser::DoPreOtherTag(TPreBuild& T, TElemSymb Sym) {
    switch (Sym) {
    case StringSy:  // a "<" that starts no tag
        T.Text.AddUnicodeChar(u'<', TagIndex);
        break;
    case ScriptSy: DoScript(FDocument ? TScriptHandler(FDocument->ScriptEvent) : TScriptHandler()); break;
    case BaseFontSy:
    case FontSy:
        HandOverPreText(T);
        DoFont(true);
        ChangeFont();
        break;
    case BRSy: DoPreBreak(T); break;
    case MapSy: DoMap(false); break;
    case PageSy:
        HandOverPreTextAndFlush(T);
        SectionList->Add(std::make_unique<TPage>(SectionList, nullptr, TopProp()), TagIndex);
        NewPreSection(false);
        break;
    case ObjectSy: {
        HandOverPreText(T);
        TReaderState state;
        SaveReaderState(state);
        DoObjects(state);
        RestoreReaderState(state);
        if (LCh == CR) GetCh();
        break;
    }
    case ASy:
        HandOverPreText(T);
        DoA();
        break;
    case AEndSy:
        HandOverPreText(T);
        EndHRef();
        break;
    case PSy: StartPreParagraph(T); break;
    case PEndSy:
        if (T.Paragraph) {
            EndPreParagraph(T);
            NewPreSection(true);
        }
        break;
    case FormSy: StartPreForm(T); break;
    case FormEndSy:
        if (T.Paragraph) EndPreParagraph(T);
        if (T.Form) EndPreForm(T);
        if (!Section) NewPreSection(true);
        break;
    default:
        if (PreEnds.Contains(Sym)) return true;
        // Any other tag is dropped.
        break;
    }
    return false;
}

void THtmlParser::DoPreBreak(TPreBuild& T) {
    HandOverPreTextAndFlush(T);
    PushNewProp(BRSy, Attributes->TheClass(), u"", u"", u"", Attributes->TheStyle());
    bool before = false, after = false, intact = false;
    TopProp()->GetPageBreaks(before, after, intact);
    if (before || after) SectionList->Add(std::make_unique<TPage>(SectionList, nullptr, TopProp()), TagIndex);
    PopElement(BRSy);
    NewPreSection(false);
    // The line end after the tag is the break itself.
    if (LCh == CR) GetCh();
}

void THtmlParser::StartPreParagraph(TPreBuild& T) {
    if (T.Paragraph) {
        EndPreParagraph(T);
    } else {
        HandOverPreText(T);
        if (Section && IsEmptySection(*Section)) Section.reset();
        else Flush();
    }
    if (LCh == CR) GetCh();
    PushElement(PSy);
    auto block = std::make_unique<TBlock>(SectionList, Attributes.get(), TopProp());
    T.Paragraph = block.get();
    AddBlock(std::move(block));
    NewPreSection(true);
}

void THtmlParser::StartPreForm(TPreBuild& T) {
    if (T.Paragraph) EndPreParagraph(T);
    if (T.Form) EndPreForm(T);
    else HandOverPreTextAndFlush(T);
    PushElement(FormSy);
    auto block = std::make_unique<TBlock>(SectionList, Attributes.get(), TopProp());
    T.Form = block.get();
    AddBlock(std::move(block));
    if (FDocument)
        FDocument->FCurrentForm =
            FDocument->AddForm(FDocument->ObjectFactory().CreateForm(FDocument, Attributes.get()));
    NewPreSection(true);
}

void THtmlParser::FinishPre(TPreBuild& T) {
    if (T.Form) EndPreForm(T);
    else HandOverPreTextAndFlush(T);
    // The line ends right after "<pre>" and right before "</pre>" make no lines.
    TBlockCell* cell = &T.Pre->MyCell;
    auto emptyAt = [&](int i) {
        auto* s = dynamic_cast<TSection*>(cell->GetItem(i));
        return s && IsEmptySection(*s);
    };
    if (cell->Count() > 0 && emptyAt(0)) cell->Delete(0);
    if (cell->Count() > 0 && emptyAt(cell->Count() - 1)) cell->Delete(cell->Count() - 1);
    Section.reset();
    while (FPropStack->Count() > T.Mark) PopProp();
    SectionList = T.Pre->OwnerCell();
    if (Sy == PreEndSy || LCh == 0) Next();
}
