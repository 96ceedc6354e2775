/*
 * Builds the viewer out of a border panel, a paint panel, two scroll bars, three timers and the
 * document it lays out, and wires the document's callbacks back into viewer methods. Property
 * setters store the value through the base class and then mirror it into the document once that
 * exists. Event setters hand the same handler to both the document and the base. Destruction stops
 * the print job and the timers, then releases the document before the history and the other owned
 * data. PlainText extracts the whole document's text by widening the selection for a moment and
 * restoring it afterwards.
 */
#include "html/viewer/HtmlViewer.h"

#include <algorithm>

#include "html/layout/Images.h"
#include "html/text/Buffer.h"
#include "html/text/HtmlStrings.h"
#include "html/text/HtmlText.h"
#include "html/text/ScreenColors.h"
#include "html/viewer/HtmlFormat.h"
#include "html/viewer/HtmlObjectFactory.h"
#include "html/viewer/PaintPanel.h"
#include "html/viewer/VwPrinter.h"
#include "platform/framework/Classes.h"
#include "platform/framework/Clipbrd.h"
#include "platform/runtime/MarkupEscape.h"
#include "platform/runtime/Utf16.h"

namespace {
// These convert between the framework's 8-bit String and the document's UTF-16 text.
std::u16string utf16(const String& s) { return zrx_utf8::toUtf16(s); }
String utf8(const std::u16string& s) { return htmltext::toUtf8(s); }

// This is the default document maker: the document draws on the viewer's paint panel, so it can
// only be called once that panel exists.
std::unique_ptr<ThtDocument> MakeViewerDocument(THtmlViewer& Viewer) {
    return std::make_unique<ThtDocument>(&Viewer, Viewer.PaintPanel());
}
}  // namespace

// Registers the published properties, each paired with its getter and setter, so that setting a
// property goes through the setter's side effects.
IMPLEMENT_CLASS(THtmlViewer, THtmlViewerBase) {
    r.Enum("BorderStyle", HTMLBorderStyleInfo, &THtmlViewer::BorderStyle, &THtmlViewer::SetBorderStyle);
    r.Set("HtOptions", HtmlViewerOptionInfo, &THtmlViewer::HtOptions, &THtmlViewer::SetHtOptions);
    r.Enum("ScrollBars", ScrollStyleInfo, &THtmlViewer::ScrollBars, &THtmlViewer::SetScrollBars);
    r.Boolean("ViewImages", &THtmlViewer::ViewImages, &THtmlViewer::SetViewImages);
}

// ---- life

THtmlViewer::THtmlViewer(TComponent* AOwner) : THtmlViewerBase(AOwner) { Construct(MakeViewerDocument); }

THtmlViewer::THtmlViewer(TComponent* AOwner, ThvDocumentMaker MakeDocument) : THtmlViewerBase(AOwner) {
    Construct(MakeDocument);
}

// A null Source gives a plain default viewer. Base settings are copied from any viewer, and the
// THtmlViewer-specific ones only when Source really is a THtmlViewer.
THtmlViewer::THtmlViewer(TComponent* AOwner, TViewerBase* Source) : THtmlViewer(AOwner) {
    if (!Source) return;
    CopyViewerBase(*Source);
    if (auto* viewer = dynamic_cast<THtmlViewer*>(Source)) CopyViewer(*viewer);
}

void THtmlViewer::Construct(ThvDocumentMaker MakeDocument) {
    // FFrameOwner is null unless the owner is a frame.
    FFrameOwner = dynamic_cast<THtmlFrameBase*>(Owner());
    // vsCreating stays set for the whole construction and is cleared at its end.
    FViewerState |= vsSet(vsCreating);
    SetBounds(Left(), Top(), 150, 150);
    SetCursor(crIBeam);

    FBorderPanel = new TPanel(this);
    FBorderPanel->SetBevelInner(bvNone);
    FBorderPanel->SetBevelOuter(bvNone);
    FBorderPanel->SetAlign(alClient);
    FBorderPanel->SetParentBackground(false);
    FBorderPanel->SetParent(this);

    FPaintPanel = new TPaintPanel(this, this);
    FPaintPanel->SetParentFont(false);
    FPaintPanel->SetParent(this);

    FVScrollBar = new TScrollBar(this);
    FVScrollBar->SetKind(sbVertical);
    FVScrollBar->SetSmallChange(16);
    // Only the new position reaches the viewer; the scroll code is ignored.
    FVScrollBar->OnScroll = [this](TObject*, TScrollCode, int& ScrollPos) { OnVScroll(ScrollPos); };
    FVScrollBar->SetVisible(false);
    FVScrollBar->SetTabStop(false);
    // The vertical bar's width is recorded for laying out the panels beside it.
    sbWidth = FVScrollBar->Width();
    FVScrollBar->SetParent(this);

    FHScrollBar = new TScrollBar(this);
    FHScrollBar->SetKind(sbHorizontal);
    FHScrollBar->SetSmallChange(15);
    FHScrollBar->OnScroll = [this](TObject*, TScrollCode, int& ScrollPos) { OnHScroll(ScrollPos); };
    FHScrollBar->SetVisible(false);
    FHScrollBar->SetTabStop(false);
    FHScrollBar->SetParent(this);
    FScrollBars = ssBoth;

    // The document must be made after the paint panel, because the default maker passes
    // PaintPanel(). It must also come before ApplyBackground and SetHtOptions, which both
    // dereference FSectionList.
    FSectionList = MakeDocument(*this);
    FSectionList->SetObjectFactory(std::make_shared<ThtmlObjectFactory>());
    FSectionList->OnBackgroundChange = [this](ThtDocument* Doc) {
        // A background change inside the document repaints the panel in the document's colour,
        // OR-ed with PalRelative just as ApplyBackground does.
        FPaintPanel->SetColor(TColor(uint32_t(Doc->BackGround) | PalRelative));
    };
    FSectionList->ShowImages = true;
    // Image requests go through ImageRequest rather than straight to the handler, so that
    // FImageStream can answer them first.
    FSectionList->GetImage = [this](TObject* Sender, const std::u16string& SRC, TStream*& Stream) {
        ImageRequest(Sender, SRC, Stream);
    };
    FSectionList->SetStyleElements(FStyleElements);
    FSectionList->ControlEnterEvent = [this](TFontObj* Link, TFormControlObjBase* Control) {
        ControlEnter(Link, Control);
    };
    ApplyBackground();

    SetHtOptions(DefaultHtmlViewerOptions);

    FHistory = std::make_unique<ThvHistory>();
    FHTMLTimer = new TTimer(this);
    FHTMLTimer->SetEnabled(false);
    // The hover timer fires every 200 ms and stays off until something enables it.
    FHTMLTimer->SetInterval(200);
    FHTMLTimer->OnTimer = [this](TObject*) { HoverTimerTick(); };
    // Ticks often; the auto-scroll itself steps at most every 100 ms.
    FAutoScrollTimer = new TTimer(this);
    FAutoScrollTimer->SetEnabled(false);
    FAutoScrollTimer->SetInterval(25);
    FAutoScrollTimer->OnTimer = [this](TObject*) { AutoScrollStep(); };
    FPaintPanel->SetPanGestures(true);
    FLinkAttributes = std::make_unique<TStringList>();
    FImagesInserted = new TTimer(this);
    FImagesInserted->SetEnabled(false);
    // Inserted images are applied in batches on a 100 ms tick instead of one at a time.
    FImagesInserted->SetInterval(100);
    FImagesInserted->OnTimer = [this](TObject*) { ApplyInsertedImages(); };
    FViewerState &= ~vsSet(vsCreating);
}

THtmlViewer::~THtmlViewer() {
    try {
        AbortPrint();
    } catch (const std::exception&) {
        // The printer's device goes with it, which ends what it still prints.
    }
    FImagesInserted->SetEnabled(false);
    FHTMLTimer->SetEnabled(false);
    FAutoScrollTimer->SetEnabled(false);
    // With a local image cache, the document is cleared first so that nothing still refers to the
    // cache when it is released.
    if (FViewerState & vsSet(vsLocalImageCache)) {
        FSectionList->Clear();
        FSectionList->ImageCache.reset();
    }
    // The document goes while the paint panel it draws on still exists.
    FSectionList.reset();
    FHistory.reset();
    FLinkAttributes.reset();
    FSourceIndex.reset();
    FDocument.reset();
}

void THtmlViewer::CopyViewer(const THtmlViewer& Source) {
    SetQuirksMode(Source.QuirksMode());
    FBase = Source.FBase;
    FBaseEx = Source.FBaseEx;
    FBaseTarget = Source.FBaseTarget;
    FBorderStyle = Source.FBorderStyle;
    FScrollBars = Source.FScrollBars;
    // This goes through the setter so the document's print and link flags follow the copied
    // options.
    SetHtOptions(Source.HtOptions());
    OnCreateIFrameControl = Source.OnCreateIFrameControl;
    OnFilenameExpanded = Source.OnFilenameExpanded;
    SetOnFormSubmit(Source.OnFormSubmit());
    SetOnHistoryChange(Source.OnHistoryChange());
    OnHotSpotClick = Source.OnHotSpotClick;
    OnHotSpotCovered = Source.OnHotSpotCovered;
    OnhtStreamRequest = Source.OnhtStreamRequest;
    OnLinkDrawn = Source.OnLinkDrawn;
    OnMetaRefresh = Source.OnMetaRefresh;
    OnPageEvent = Source.OnPageEvent;
    OnPrintHTMLFooter = Source.OnPrintHTMLFooter;
    OnPrintHTMLHeader = Source.OnPrintHTMLHeader;
    OnRightClick = Source.OnRightClick;
    OnLoadHistoryItem = Source.OnLoadHistoryItem;
    OnSectionClick = Source.OnSectionClick;
    OnSectionOver = Source.OnSectionOver;
}

// ---- settings

void THtmlViewer::ApplyBackground() {
    // Clearing the flag here means a background applied directly is not applied a second time when
    // processing ends.
    FBackgroundPending = false;
    FSectionList->SetBackground(DefBackground());
    FPaintPanel->SetColor(TColor(uint32_t(DefBackground()) | PalRelative));
    Invalidate();
    FPaintPanel->Invalidate();
}

void THtmlViewer::SetDefBackground(TColor Value) {
    THtmlViewerBase::SetDefBackground(Value);
    if (!FSectionList) return;  // the defaults, before the document exists
    // During a load the document is being rebuilt: the colour waits for its end.
    if (IsProcessing()) FBackgroundPending = true;
    else ApplyBackground();
}

void THtmlViewer::SetDefHotSpotColor(TColor Value) {
    THtmlViewerBase::SetDefHotSpotColor(Value);
    if (FSectionList) FSectionList->HotSpotColor = Value;
}

void THtmlViewer::SetDefOverLinkColor(TColor Value) {
    THtmlViewerBase::SetDefOverLinkColor(Value);
    if (FSectionList) FSectionList->LinkActiveColor = Value;
}

void THtmlViewer::SetDefVisitedLinkColor(TColor Value) {
    THtmlViewerBase::SetDefVisitedLinkColor(Value);
    if (FSectionList) FSectionList->LinkVisitedColor = Value;
}

void THtmlViewer::SetDefPreFontName(const String& Value) {
    // The name is compared without regard to case; an unchanged name does nothing.
    if (SameText(Value, DefPreFontName())) return;
    THtmlViewerBase::SetDefPreFontName(Value);
    if (FSectionList) FSectionList->PreFontName = utf16(Value);
}

void THtmlViewer::SetHistoryMaxCount(int Value) {
    // A negative count is ignored. Lowering the count trims the history, and OnHistoryChange fires
    // only if Trim actually removed something.
    if (Value < 0 || Value == HistoryMaxCount()) return;
    // The history keeps its newest entries when it may hold fewer.
    if (FHistory && Value < HistoryMaxCount() && FHistory->Trim(Value)) fire(OnHistoryChange(), this);
    THtmlViewerBase::SetHistoryMaxCount(Value);
}

void THtmlViewer::SetImageCacheCount(int Value) {
    // The new count is read back from the base, so the document's cache is resized only when the
    // stored count really changed.
    const int old = ImageCacheCount();
    THtmlViewerBase::SetImageCacheCount(Value);
    if (ImageCacheCount() != old && FSectionList && FSectionList->ImageCache)
        FSectionList->ImageCache->SetCacheCount(ImageCacheCount());
}

void THtmlViewer::SetNoSelect(bool Value) {
    const bool changed = Value != NoSelect();
    THtmlViewerBase::SetNoSelect(Value);
    // Only switching NoSelect on clears the selection. Both ends are set to -1, meaning no
    // selection, and the viewer repaints.
    if (!changed || !Value || !FSectionList) return;
    FSectionList->SelB = -1;
    FSectionList->SelE = -1;
    Invalidate();
    FPaintPanel->Invalidate();
}

void THtmlViewer::SetVisitedMaxCount(int Value) {
    const int old = VisitedMaxCount();
    THtmlViewerBase::SetVisitedMaxCount(Value);
    const int count = VisitedMaxCount();
    if (count == old || !FSectionList) return;
    // A count of zero forgets every visited link and unmarks the drawn links. A smaller nonzero
    // count keeps the first count entries.
    if (count == 0) {
        FVisited.clear();
        if (TLinkList* links = LinkList())
            for (int i = 0; i < links->Count(); ++i) links->Items(i)->SetVisited(false);
        Invalidate();
        FPaintPanel->Invalidate();
    } else if (int(FVisited.size()) > count) {
        FVisited.resize(size_t(count));
    }
}

void THtmlViewer::SetBorderStyle(THTMLBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    UpdateBorder();
}

void THtmlViewer::SetHtOptions(THtmlViewerOptions Value) {
    // Setting the same options again changes nothing.
    if (Value == FOptions) return;
    FOptions = Value;
    FSectionList->LinksActive = htoHas(Value, htOverLinksActive);
    // Printing the page background implies printing table backgrounds as well.
    FSectionList->PrintTableBackground = htoHas(Value, htPrintTableBackground) || htoHas(Value, htPrintBackground);
    FSectionList->PrintBackground = htoHas(Value, htPrintBackground);
    FSectionList->PrintMonoBlack = htoHas(Value, htPrintMonochromeBlack);
    FSectionList->ShowDummyCaret = htoHas(Value, htShowDummyCaret);
}

void THtmlViewer::SetStyleElements(TStyleElements Value) {
    FStyleElements = Value;
    FSectionList->SetStyleElements(Value);
}

// Setting Base resets BaseEx to the same value.
void THtmlViewer::SetBase(const std::u16string& Value) {
    FBase = Value;
    FBaseEx = Value;
}

// ---- events the document raises

void THtmlViewer::SetOnBitmapRequest(TGetBitmapEvent Value) {
    // The document gets a copy before Value is moved into the base; in the other order the
    // document would receive an empty handler.
    FSectionList->GetBitmap = Value;
    THtmlViewerBase::SetOnBitmapRequest(std::move(Value));
}

void THtmlViewer::SetOnBitmapRequested(TGetBitmapEvent Value) {
    FSectionList->GottenBitmap = Value;
    THtmlViewerBase::SetOnBitmapRequested(std::move(Value));
}

// The document's image requests stay with the viewer, which serves a
// one-image page itself and passes the others on to OnImageRequest.
void THtmlViewer::SetOnImageRequest(TGetImageEvent Value) { THtmlViewerBase::SetOnImageRequest(std::move(Value)); }

void THtmlViewer::SetOnImageRequested(TGetImageEvent Value) {
    FSectionList->GottenImage = Value;
    THtmlViewerBase::SetOnImageRequested(std::move(Value));
}

void THtmlViewer::SetOnObjectBlur(ThtObjectEvent Value) {
    FSectionList->ObjectBlur = Value;
    THtmlViewerBase::SetOnObjectBlur(std::move(Value));
}

void THtmlViewer::SetOnObjectChange(ThtObjectEvent Value) {
    FSectionList->ObjectChange = Value;
    THtmlViewerBase::SetOnObjectChange(std::move(Value));
}

void THtmlViewer::SetOnObjectClick(TObjectClickEvent Value) {
    FSectionList->ObjectClick = Value;
    THtmlViewerBase::SetOnObjectClick(std::move(Value));
}

void THtmlViewer::SetOnObjectFocus(ThtObjectEvent Value) {
    FSectionList->ObjectFocus = Value;
    THtmlViewerBase::SetOnObjectFocus(std::move(Value));
}

void THtmlViewer::SetOnPanelCreate(TPanelCreateEvent Value) {
    FSectionList->PanelCreateEvent = Value;
    THtmlViewerBase::SetOnPanelCreate(std::move(Value));
}

void THtmlViewer::SetOnPanelDestroy(TPanelDestroyEvent Value) {
    FSectionList->PanelDestroyEvent = Value;
    THtmlViewerBase::SetOnPanelDestroy(std::move(Value));
}

void THtmlViewer::SetOnPanelPrint(TPanelPrintEvent Value) {
    FSectionList->PanelPrintEvent = Value;
    THtmlViewerBase::SetOnPanelPrint(std::move(Value));
}

void THtmlViewer::SetOnScript(TScriptEvent Value) {
    FSectionList->ScriptEvent = Value;
    THtmlViewerBase::SetOnScript(std::move(Value));
}

void THtmlViewer::ImageRequest(TObject* Sender, const std::u16string& SRC, TStream*& Stream) {
    // While FImageStream is set, it answers every request and the handler is never called.
    if (FImageStream) {
        Stream = FImageStream;
        return;
    }
    if (OnImageRequest()) OnImageRequest()(Sender, SRC, Stream);
}

// ---- processing and progress

void THtmlViewer::SetProcessing(bool On) {
    // An unchanged state does nothing. When processing ends, any background that was deferred
    // during the load is applied. OnProcessing is not raised while a load is in progress.
    if (IsProcessing() == On) return;
    if (On) FViewerState |= vsSet(vsProcessing);
    else FViewerState &= ~vsSet(vsProcessing);
    if (!On && FBackgroundPending) ApplyBackground();
    if (OnProcessing() && !IsLoading()) OnProcessing()(this, On);
}

void THtmlViewer::htProgressInit() {
    // Progress reports 0 at the start, the given percent while running, and 100 at the end.
    if (OnProgress()) OnProgress()(this, psStarting, 0);
}

void THtmlViewer::htProgress(int32_t Percent) {
    if (OnProgress()) OnProgress()(this, psRunning, Percent);
}

void THtmlViewer::htProgressEnd() {
    if (OnProgress()) OnProgress()(this, psEnding, 100);
}

// ---- the document as plain text, and the object-tag event for the parser

String THtmlViewer::PlainText() {
    // The text a copy of the whole document gives; the selection stays.
    const int32_t selB = FSectionList->SelB, selE = FSectionList->SelE;
    // The selection is widened to the whole document, 0 to Len, so the copy routine returns all of
    // the text; both ends are restored below.
    FSectionList->SelB = 0;
    FSectionList->SelE = FSectionList->Len;
    const int32_t length = FSectionList->GetSelLength();
    // One unit is added for the terminator. For a length of 5, a 6-unit buffer is used, and a
    // return of 6 resizes the text to 5. A negative count clamps to an empty string.
    std::u16string text(size_t(std::max(0, length)) + 1, u'\0');
    text.resize(size_t(std::max(0, FSectionList->GetSelTextBuf(text.data(), length + 1) - 1)));
    FSectionList->SelB = selB;
    FSectionList->SelE = selE;
    return utf8(text);
}

ThtObjectTagEvent THtmlViewer::ParserObjectTag() {
    // With no handler, an empty event is returned so the parser does without one. Otherwise the
    // panel is passed to the handler as a TPanel, or as null when it is some other control.
    if (!OnObjectTag()) return {};
    return
        [this](TObject* Sender, TWinControl* Panel, const TStringList& Attributes, const TStringList& Params,
               bool& WantPanel) { OnObjectTag()(Sender, dynamic_cast<TPanel*>(Panel), Attributes, Params, WantPanel); };
}
