// Document construction: the html tag's attributes, the body element, the
// head elements (meta, base, link, bgsound), objects with their parameters,
// image maps and the options of select lists.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "html/layout/AttributeList.h"
#include "html/layout/ControlObjs.h"
#include "html/layout/Document.h"
#include "html/layout/Sections.h"
#include "html/layout/SpecialBlocks.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/parser/ParserViewer.h"
#include "html/text/Buffer.h"
#include "html/text/CodePages.h"
#include "html/text/HtmlColors.h"
#include "html/text/HtmlStrings.h"
#include "html/text/HtmlText.h"
#include "html/text/Properties.h"
#include "html/text/StyleParser.h"
#include "html/text/UrlUtils.h"
#include "platform/framework/Streams.h"

namespace {

// Body margin attributes are clamped to the range 0 to this value.
constexpr int32_t MaxBodyMargin = 200;

// The tag's attributes as "NAME=value" lines.
std::unique_ptr<TStringList> attributeLines(const TAttributeList& Attributes) {
    // The lines come in attribute order, each in UTF-8. Object handlers and option lists receive
    // these lines.
    auto lines = std::make_unique<TStringList>();
    for (int i = 0; i < Attributes.Count(); ++i) {
        const TAttribute* a = Attributes.GetAttribute(i);
        lines->Add(htmltext::toUtf8(a->WhichName + u"=" + a->Name));
    }
    return lines;
}

// Present tells an absent attribute from an empty one; both give an empty string.
std::u16string attributeText(const TAttributeList& Attributes, TAttrSymb Sym, bool& Present) {
    TAttribute* a = nullptr;
    Present = Attributes.Find(Sym, a);
    return Present ? a->Name : std::u16string();
}

std::u16string attributeText(const TAttributeList& Attributes, TAttrSymb Sym) {
    bool present = false;
    return attributeText(Attributes, Sym, present);
}

// Everything a stream holds from its start.
std::string readAll(TStream& Stream) {
    // Rewinds first, then reads 16384-byte chunks until Read returns zero or less.
    Stream.SetPosition(0);
    std::string bytes;
    char chunk[16384];
    for (;;) {
        const int64_t n = Stream.Read(chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

}  // namespace

// ---- the html tag and the body element

void THtmlParser::ApplyPendingHtmlAttributes() {
    if (!PendingHtmlAttributes) return;
    // Moving the list out means it is applied only once. The set's background image, placed using
    // the set's em and ex sizes, and its background colour go to the document.
    const std::unique_ptr<TAttributeList> html = std::move(PendingHtmlAttributes);
    // This set is never popped: it carries the root element's style.
    PushNewProp(HtmlSy, html->TheClass(), html->TheID(), u"", html->TheTitle(), html->TheStyle());
    if (!FDocument) return;
    TProperties* top = TopProp();
    std::u16string image;
    if (top->GetBackgroundImage(image) && !image.empty()) {
        PtPositionRec position;
        top->GetBackgroundPos(top->EmSize(), top->ExSize(), position);
        FDocument->SetBackgroundBitmap(image, position);
    }
    const TColor background = top->GetBackgroundColor();
    if (background != clNone) FDocument->SetBackground(background | ColorPaletteFlag());
}

void THtmlParser::DoBodyElement() {
    // Only the first body tag, before any content and outside tables, counts.
    if (!FDocument || !BodyBlock || BodyBlock->MyCell.Count() != 0 || TableLevel != 0 ||
        SectionList != &BodyBlock->MyCell)
        return;
    // The document's lists are cleared and any open section is freed before the body's set is
    // pushed.
    FDocument->ClearLists();
    if (Section) {
        Section->CheckFree();
        Section.reset();
    }
    PushElement(BodySy);
    TProperties* top = TopProp();
    int32_t widthMargin = Viewer ? Viewer->ParserMarginWidth() : 0;
    int32_t heightMargin = Viewer ? Viewer->ParserMarginHeight() : 0;
    // With a viewer, its margins count as given. For example, if a style rule gives margin-left 10
    // and the viewer a width margin of 8, left keeps 10 and right gets 8 unless a rule set it.
    // leftmargin=20 sets both sides to 20 whatever the rules say, and leftmargin=500 is clamped to
    // 200.
    bool widthGiven = Viewer != nullptr, heightGiven = Viewer != nullptr;
    // An attribute's margins win over everything; the viewer's only over a
    // set that no style rule gave margins.
    bool widthByAttribute = false, heightByAttribute = false;
    const int palette = ColorPaletteFlag();
    TColor color = clNone;
    for (int i = 0; i < Attributes->Count(); ++i) {
        TAttribute* a = Attributes->GetAttribute(i);
        switch (a->Which) {
        case BackgroundSy: top->Assign(u"url(" + a->Name + u")", BackgroundImage); break;
        case BGColorSy:
            if (TryTextToColor(a->Name, false, color)) top->Assign(int64_t(color | palette), BackgroundColor);
            break;
        case BGPropertiesSy:
            if (LowerCaseString(a->Name) == u"fixed") top->Assign(std::u16string(u"fixed"), BackgroundAttachment);
            break;
        case LeftMarginSy:
        case MarginWidthSy:
            widthMargin = std::clamp(a->Value, 0, MaxBodyMargin);
            widthGiven = widthByAttribute = true;
            break;
        case TopMarginSy:
        case MarginHeightSy:
            heightMargin = std::clamp(a->Value, 0, MaxBodyMargin);
            heightGiven = heightByAttribute = true;
            break;
        case LinkSy:
            if (TryTextToColor(a->Name, false, color)) FDocument->ParserStyles().ModifyLinkColor(u"link", color);
            break;
        case VLinkSy:
            if (TryTextToColor(a->Name, false, color)) FDocument->ParserStyles().ModifyLinkColor(u"visited", color);
            break;
        case OLinkSy:
            if (TryTextToColor(a->Name, false, color)) {
                FDocument->ParserStyles().ModifyLinkColor(u"hover", color);
                FDocument->LinksActive = true;
            }
            break;
        case TextSy:
            if (TryTextToColor(a->Name, false, color)) top->Assign(int64_t(color | palette), Color);
            break;
        default: break;
        }
    }
    if (FUseQuirksMode) FDocument->ParserStyles().FixupTableColor(*top);
    auto setMargins = [top](std::initializer_list<ThtPropertyIndex> Sides, int32_t Value, bool Force) {
        for (ThtPropertyIndex side : Sides)
            if (Force || !top->Originals[side]) top->Props[side] = int64_t(Value);
    };
    if (widthGiven) setMargins({MarginLeft, MarginRight}, widthMargin, widthByAttribute);
    if (heightGiven) setMargins({MarginTop, MarginBottom}, heightMargin, heightByAttribute);

    // The empty body block gives way to the body element's.
    TCellBasic* owner = BodyBlock->OwnerCell();
    const int index = owner ? owner->IndexOf(BodyBlock) : -1;
    if (index < 0) return;
    // The new block takes the old one's index in the owner cell. Insert takes a raw pointer, so
    // the unique pointer is released after Delete. BodyBlock and SectionList then point at the new
    // block, whose first section starts with no link.
    auto body = std::make_unique<TBodyBlock>(owner, Attributes.get(), top);
    TBodyBlock* made = body.get();
    owner->Delete(index);
    owner->Insert(index, body.release());
    BodyBlock = made;
    SectionList = &made->MyCell;
    NewSection(nullptr, true, false);
}

// ---- head elements

void THtmlParser::DoMeta(TObject* Sender) {
    // A charset attribute with no content attribute is read as a content-type meta with the
    // charset as its content. Only a meta read for the calling object, with a viewer, changes the
    // code page, and only for a known charset name. The meta event gets every meta tag.
    std::u16string httpEq = attributeText(*Attributes, HttpEqSy);
    const std::u16string name = attributeText(*Attributes, NameSy);
    bool hasContent = false, hasCharset = false;
    std::u16string content = attributeText(*Attributes, ContentSy, hasContent);
    if (!hasContent) {
        const std::u16string charset = attributeText(*Attributes, CharSetSy, hasCharset);
        if (hasCharset) {
            httpEq = u"content-type";
            content = charset;
        }
    }
    if (Viewer && Sender == CallingObject && LowerCaseString(httpEq) == u"content-type") {
        const int codePage = CharsetNameToCodePage(content);
        if (codePage >= 0) {
            if (TProperties* top = TopProp()) top->SetCodePage(codePage);
            Doc->SetCodePage(codePage);
        }
    }
    if (MetaEvent) MetaEvent(Sender, httpEq, name, content);
    Next();
}

void THtmlParser::DoBase() {
    // Only attributes that are present overwrite. A present but empty href still sets the base to
    // empty.
    bool present = false;
    std::u16string value = attributeText(*Attributes, HrefSy, present);
    if (present) FBase = value;
    value = attributeText(*Attributes, TargetSy, present);
    if (present) FBaseTarget = value;
    Next();
}

void THtmlParser::DoStyleLink() {
    std::u16string href, rel, rev;
    bool styleSheet = false;
    // Attributes are read in order. A media attribute naming neither screen nor all stops the scan
    // and cancels the sheet, so an href or rel after it is not seen, not even by the link event.
    // For example, media="print" loads nothing.
    for (int i = 0; i < Attributes->Count(); ++i) {
        const TAttribute* a = Attributes->GetAttribute(i);
        if (a->Which == HrefSy) {
            href = a->Name;
        } else if (a->Which == RelSy) {
            rel = a->Name;
            if (LowerCaseString(rel) == u"stylesheet") styleSheet = true;
        } else if (a->Which == RevSy) {
            rev = a->Name;
        } else if (a->Which == MediaSy && a->Name.find(u"screen") == std::u16string::npos &&
                   a->Name.find(u"all") == std::u16string::npos) {
            // Not for the screen: nothing after it is read.
            styleSheet = false;
            break;
        }
    }

    if (styleSheet && !href.empty() && FDocument) {
        // A sheet that cannot be had or read is left out; the link is still reported.
        try {
            const ThtStreamRequestEvent request = Viewer ? Viewer->ParserStreamRequest() : ThtStreamRequestEvent();
            TStream* stream = nullptr;
            std::unique_ptr<TFileStream> file;
            std::u16string base;
            auto openFile = [&] {
                if (FDocument->TheOwner) href = FDocument->TheOwner->HtmlExpandFilename(href);
                base = UrlBaseDirectory(href);
                const std::filesystem::path path(htmltext::toUtf8(href));
                std::error_code error;
                if (std::filesystem::is_regular_file(path, error)) {
                    file = std::make_unique<TFileStream>(htmltext::toUtf8(href), fmOpenRead | fmShareDenyWrite);
                    stream = file.get();
                }
            };
            // With a request handler and name expansion, only the expanded name is requested.
            // Without expansion, a request that yields no stream falls back to a file, and so does
            // having no handler. A file is opened only when the name is a regular file.
            if (request) {
                if (FDocument->ExpandName) {
                    std::u16string expanded = href;
                    FDocument->ExpandName(CallingObject, href, expanded);
                    href = expanded;
                    base = UrlBaseDirectory(href);
                    request(CallingObject, href, stream);
                } else {
                    request(CallingObject, href, stream);
                    if (!stream) openFile();
                }
            } else {
                openFile();
            }
            if (stream) {
                // The whole stream is copied into memory and parsed as a sheet whose relative URLs
                // resolve against the base directory.
                std::istringstream bytes(readAll(*stream));
                TBuffer sheet(bytes, href);
                char16_t c = 0;
                ParseStyleSheet(FDocument->ParserStyles(), c, sheet, FUseQuirksMode, true, base);
            }
        } catch (const std::exception&) {}
    }
    if (LinkEvent) LinkEvent(CallingObject, rel, rev, href);
    Next();
}

void THtmlParser::DoSound() {
    bool present = false;
    const std::u16string src = attributeText(*Attributes, SrcSy, present);
    if (SoundEvent && present) {
        TAttribute* loop = nullptr;
        // Without a loop attribute, the count passed to the event is 1.
        const int32_t count = Attributes->Find(LoopSy, loop) ? loop->Value : 1;
        SoundEvent(CallingObject, src, count, false);
    }
    Next();
}

// ---- objects

void THtmlParser::SaveReaderState(TReaderState& State) {
    // Saves the buffer, current character, position and source index so that RestoreReaderState
    // can reread from here.
    State.Buffer = Doc;
    State.Ch = LCh;
    State.Position = Doc ? Doc->Position() : 0;
    State.SIndex = SIndex();
}

void THtmlParser::RestoreReaderState(const TReaderState& State) {
    // An include that ended in between leaves nothing to go back to.
    if (!State.Buffer || State.Buffer != Doc) return;
    LCh = State.Ch;
    Doc->SetPosition(State.Position);
    if (FPropStack) FPropStack->SIndex = State.SIndex;
}

void THtmlParser::DoObjects(TReaderState& State) {
    const ThtObjectTagEvent handler = Viewer ? Viewer->ParserObjectTag() : ThtObjectTagEvent();
    const TElemSymb sym = Sy;
    std::unique_ptr<TControlObj> panel;
    std::unique_ptr<TStringList> attributes;
    // A panel is made only when the viewer has an object handler and a section can be had. The
    // attribute lines are taken before the set is pushed.
    if (handler && EnsureSection()) {
        attributes = attributeLines(*Attributes);
        PushElement();
        panel = Section->CreatePanel(Attributes.get(), SectionList, TopProp());
        if (panel) panel->ProcessProperties(TopProp());
        else PopElement(sym);
    }
    if (!panel) {
        // No one to show the object: its contents are ordinary flow.
        SaveReaderState(State);
        Next();
        return;
    }

    TStringList params;
    for (;;) {
        // The state is saved before each token, so after the loop it points just before the first
        // token that is not a param.
        SaveReaderState(State);
        SkipWhiteSpace();
        Next();
        if (Sy != ParamSy) break;
        bool hasValue = false;
        const std::u16string name = attributeText(*Attributes, NameSy);
        const std::u16string value = attributeText(*Attributes, ValueSy, hasValue);
        // A param without a name is dropped; a param without a value keeps only its name.
        if (!name.empty()) params.Add(htmltext::toUtf8(hasValue ? name + u"=" + value : name));
    }

    bool wantPanel = false;
    // The handler decides, through wantPanel, whether the panel is kept.
    handler(CallingObject, panel->GetControl(), *attributes, params, wantPanel);
    if (wantPanel) {
        if (TopProp()->HasBorderStyle()) OpenInlineBox();
        Section->AddPanel1(std::move(panel), TagIndex);
        PopElement(sym);
        // The object's own contents are replaced by the panel.
        while (Sy != ObjectEndSy && Sy != EofSy) {
            SaveReaderState(State);
            Next();
        }
    } else {
        // A refused panel is taken out of the document's panel list before it is destroyed. The
        // token after the params stays for the caller, and the object's contents are then read as
        // flow.
        if (FDocument) std::erase(FDocument->PanelList, panel.get());
        PopElement(sym);
        panel.reset();
    }
}

// ---- image maps

void THtmlParser::DoMap(bool ReadNext) {
    auto map = std::make_unique<TMapItem>();
    TAttribute* name = nullptr;
    // The name is kept upper-cased.
    if (Attributes->Find(NameSy, name)) map->MapName = UpperCaseString(name->Name);
    Next();
    // A map that shows no end within three foreign tags is dropped.
    int foreign = 0;
    while (Sy != MapEndSy && Sy != EofSy) {
        if (Sy == AreaSy) map->AddArea(*Attributes);
        else if (Sy != StringSy && ++foreign >= 3) break;
        Next();
    }
    if (Sy == MapEndSy && FDocument) FDocument->MapList.push_back(std::move(map));
    if (ReadNext) Next();
}

// ---- option lists

void THtmlParser::DoSelect(TOptionsReceiver& Control) {
    // Any of these ends the list, including its last open option. The token that stopped the list
    // is not read here.
    static constexpr TElemSymbSet Stop = {EofSy,        PSy,     TableEndSy, ColGroupSy, ColSy,      CaptionSy,
                                          CaptionEndSy, THeadSy, TBodySy,    TFootSy,    THeadEndSy, TBodyEndSy,
                                          TFootEndSy,   TRSy,    TREndSy,    THSy,       TDSy,       THEndSy,
                                          TDEndSy,      InputSy, SelectEndSy};
    // No-break is off while the options are read and is restored afterwards.
    const bool savedNoBreak = NoBreak();
    SetNoBreak(false);
    // Every option gets the code page in force when the list starts.
    const int codePage = TopProp() ? TopProp()->CodePage() : 0;
    bool open = false, selected = false;
    std::u16string text;
    std::unique_ptr<TStringList> attributes;
    // Stores the open option with its trimmed text. For example, <option>A<option selected>B gives
    // A unselected and B selected.
    auto endOption = [&] {
        if (!open) return;
        Control.AddStr(TrimString(text), selected, std::move(attributes), codePage);
        open = false;
    };
    Next();
    while (!Stop.Contains(Sy)) {
        if (Sy == StringSy) {
            if (open) text += LCToken->S();
        } else if (Sy == OptionSy || Sy == OptionEndSy) {
            endOption();
            if (Sy == OptionSy) {
                TAttribute* a = nullptr;
                open = true;
                selected = Attributes->Find(SelectedSy, a);
                attributes = attributeLines(*Attributes);
                text.clear();
            }
        }
        Next();
    }
    endOption();
    Control.ResetToValue();
    SetNoBreak(savedNoBreak);
}
