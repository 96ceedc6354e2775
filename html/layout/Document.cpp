/*
 * The top cell of a page. It owns the lists that index its links, forms, names and positions, the
 * style list and a timer that steps animated GIFs, and it shares an image cache. Images are looked
 * up in the cache first, then through the bitmap event, the image event, a file or a data address.
 * A picture that is still on its way is recorded in MissingImages and handed out when InsertImage
 * brings it. DoLogic and Draw wrap the cell's layout and painting with page-wide work: tab order,
 * GIF state, deferred image drawing and hiding controls. A print copy shares the source's owner,
 * callbacks, cache and inline boxes, makes no lists of its own, copies the sections once it is
 * whole, and skips work on windows and on shared lists.
 */
#include "html/layout/Document.h"

#include <algorithm>

#include "html/layout/ControlObjs.h"
#include "html/layout/DataImages.h"
#include "html/layout/ImageSentinels.h"
#include "html/layout/SizeableObjs.h"
#include "html/layout/Tables.h"
#include "html/layout/TabPlaces.h"
#include "html/layout/WindowControls.h"
#include "html/text/Fonts.h"
#include "html/text/HtmlStrings.h"
#include "html/text/HtmlText.h"
#include "html/text/Properties.h"
#include "platform/framework/Classes.h"
#include "platform/framework/DeviceContext.h"

namespace {

// The GetBitmap handler receives this as the starting colour, so a handler that leaves it alone
// means no transparent colour.
constexpr TColor NoTransparentColor = -1;
// FirstTickMs is the interval a newly made timer starts with; CheckGIFList moves it to LaterTickMs
// after the first tick.
constexpr uint32_t FirstTickMs = 50, LaterTickMs = 40;

String cacheKey(const std::u16string& Key) { return htmltext::toUtf8(Key); }

// A null cache or an unknown key answers null. With CountUse the image comes through GetImage;
// otherwise the object is read with ObjectAt and cast.
ThtImagePtr cachedImage(ThtImageCache* Cache, const std::u16string& Key, bool CountUse) {
    int i = 0;
    if (!Cache || !Cache->Find(cacheKey(Key), i)) return nullptr;
    return CountUse ? Cache->GetImage(i) : std::static_pointer_cast<ThtImage>(Cache->ObjectAt(i));
}

}  // namespace

// Trimmed and upper-cased, so " a.gif" and "A.GIF" give the same key.
std::u16string ImageKey(std::u16string_view Name) { return UpperCaseString(TrimString(Name)); }

// ---- life

ThtDocument::ThtDocument(ThtDocumentOwner* Owner, TWinControl* APaintPanel)
    : TCell(this, nullptr), TheOwner(Owner), PPanel(APaintPanel), FServices(FrameworkDocumentServices()) {
    // Without an owner, the style elements and quirks mode keep their defaults.
    if (Owner) {
        FStyleElements = Owner->StyleElements();
        FUseQuirksMode = Owner->UseQuirksMode();
    }
    FormControlList = std::make_unique<TFormControlObjList>(false);
    LinkList = std::make_unique<TLinkList>();
    Styles = std::make_unique<TStyleList>(FUseQuirksMode);
    IDNameList = std::make_unique<TIDObjectList>();
    PositionList = std::make_unique<TSectionBaseList>(false);
    TabOrderList = std::make_unique<ThtTabOrderList>();
    // The inline boxes are held by shared pointer so that a print copy can keep drawing with them.
    InlineList = std::make_shared<TInlineList>(this);
}

// The document is its own document (TCell with this). The copy makes none of the lists, and the
// methods here check each of them for null before use.
ThtDocument::ThtDocument(CopyTag, ThtDocument& T)
    : TCell(this, nullptr), FUseQuirksMode(T.FUseQuirksMode), ShowImages(T.ShowImages), Printing(T.Printing),
      YOff(T.YOff), YOffChange(T.YOffChange), XOffChange(T.XOffChange), NoPartialLine(T.NoPartialLine), SelB(T.SelB),
      SelE(T.SelE), LinkVisitedColor(T.LinkVisitedColor), LinkActiveColor(T.LinkActiveColor),
      HotSpotColor(T.HotSpotColor), PrintTableBackground(T.PrintTableBackground), PrintBackground(T.PrintBackground),
      PrintMonoBlack(T.PrintMonoBlack), TheOwner(T.TheOwner), PPanel(T.PPanel), GetBitmap(T.GetBitmap),
      GottenBitmap(T.GottenBitmap), GetImage(T.GetImage), GottenImage(T.GottenImage), ExpandName(T.ExpandName),
      ObjectClick(T.ObjectClick), ObjectFocus(T.ObjectFocus), ObjectBlur(T.ObjectBlur), ObjectChange(T.ObjectChange),
      FileBrowse(T.FileBrowse), BackGround(T.BackGround), PreFontName(T.PreFontName), ImageCache(T.ImageCache),
      IsCopy(true), InlineList(T.InlineList), FObjectFactory(T.FObjectFactory), FServices(T.FServices) {
    // Called after the initializers, so the value is compared with the default; with no form
    // control list it only stores the value.
    SetStyleElements(T.FStyleElements);
    // The copy draws with the boxes' positions as the source knows them now;
    // it cannot convert them itself (its sections keep no source positions).
    if (InlineList && InlineList->NeedsConverting) InlineList->ConvertPositions();
    // The sections are copied once the document is whole: they register with it.
    for (int i = 0; i < T.Count(); ++i)
        if (std::unique_ptr<TSectionBase> copy = T.GetItem(i)->CreateCopy(this)) TFreeList::Add(std::move(copy));
}

std::unique_ptr<ThtDocument> ThtDocument::CreateCopy(ThtDocument& T) {
    return std::unique_ptr<ThtDocument>(new ThtDocument(CopyTag{}, T));
}

ThtDocument::~ThtDocument() {
    // The timer goes first, so no tick calls CheckGIFList on a document being torn down.
    Timer.reset();
    // A print copy that shares the inline boxes never asks a document that is gone.
    if (InlineList && InlineList->Owner == this) InlineList->Owner = nullptr;
    // The lists that only name objects are emptied first, so that the objects
    // leaving them on their way out find nothing to search; then the sections,
    // while every list still exists, then the forms with their controls.
    IDNameList.reset();
    if (LinkList) LinkList->Clear();
    if (PositionList) PositionList->Clear();
    if (TabOrderList) TabOrderList->Clear();
    if (FormControlList) FormControlList->Clear();
    PanelList.clear();
    MissingImages.clear();
    FCurrentForm = nullptr;
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    // The forms go last, after the sections, as the comment above requires.
    TFreeList::Clear();
    htmlFormList.clear();
}

void ThtDocument::SetServices(std::shared_ptr<ThtDocumentServices> Value) {
    // The timer was made by the old services; the next DoLogic makes a new one. A null value falls
    // back to the framework services.
    Timer.reset();
    FServices = Value ? std::move(Value) : FrameworkDocumentServices();
}

void ThtDocument::Clear() {
    if (!IsCopy) {
        if (IDNameList) IDNameList->Clear();
        if (PositionList) PositionList->Clear();
        if (InlineList) {
            // A use count above one means a print copy still holds the list.
            if (InlineList.use_count() > 1) {
                // A print copy still draws with these boxes: it keeps them,
                // and the next page gets a list of its own.
                InlineList->Owner = nullptr;
                InlineList = std::make_shared<TInlineList>(this);
            } else {
                InlineList->Clear();
            }
        }
    }
    BackgroundImage.reset();
    // A use is given back only when a picture was looked up and its expanded name is known, so the
    // key matches the one used when it was loaded.
    if (BitmapLoaded && !TrimString(BitmapName).empty() && ImageCache && FBitmapExpandedKnown)
        ImageCache->DecUsage(cacheKey(ImageKey(FBitmapExpanded)));
    BitmapName.clear();
    FBitmapExpanded.clear();
    FBitmapExpandedKnown = false;
    BitmapLoaded = false;
    AGifList.clear();
    Timer.reset();
    SelB = SelE = 0;
    MapList.clear();
    MissingImages.clear();
    if (LinkList) LinkList->Clear();
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    PanelList.clear();
    if (!IsCopy && Styles) {
        Styles->Clear();
        Styles->SetUseQuirksMode(FUseQuirksMode);
    }
    if (TabOrderList) TabOrderList->Clear();
    FCurrentForm = nullptr;
    TFreeList::Clear();
    htmlFormList.clear();
    if (FormControlList) FormControlList->Clear();
}

// Empties only the panel and form control lists; the sections stay.
void ThtDocument::ClearLists() {
    PanelList.clear();
    if (FormControlList) FormControlList->Clear();
}

// ---- settings

void ThtDocument::SetStyleElements(TStyleElements Value) {
    // The same value does nothing, so controls are not restyled needlessly.
    if (Value == FStyleElements) return;
    FStyleElements = Value;
    ApplyStyleElements();
}

void ThtDocument::ApplyStyleElements() {
    if (!FormControlList) return;
    for (int i = 0; i < FormControlList->Count(); ++i) FormControlList->GetItem(i)->SetStyleElements(FStyleElements);
}

void ThtDocument::SetFonts(std::u16string_view Name, std::u16string_view PreName, int32_t ASize, TColor AColor,
                           TColor AHotSpot, TColor AVisitedColor, TColor AActiveColor, TColor ABackground,
                           bool LnksActive, bool LinkUnderLine, int ACodePage, int ACharSet, int32_t MarginHeight,
                           int32_t MarginWidth) {
    // Without a style list (a print copy) the styles are left as they are; the document-level
    // colours are still set.
    if (Styles)
        Styles->Initialize(Name, PreName, ASize, AColor, AHotSpot, AVisitedColor, AActiveColor, LinkUnderLine,
                           ACodePage, ACharSet, MarginHeight, MarginWidth);
    SetGlobalFontSizes(ASize);
    PreFontName = PreName;
    HotSpotColor = AHotSpot;
    LinkVisitedColor = AVisitedColor;
    LinkActiveColor = AActiveColor;
    LinksActive = LnksActive;
    SetBackground(ABackground);
}

void ThtDocument::SetBackground(TColor ABackground) {
    BackGround = ABackground;
    if (OnBackgroundChange) OnBackgroundChange(this);
}

void ThtDocument::InvalidatePanel() { FServices->Invalidate(PPanel); }

// ---- images

ThtImagePtr ThtDocument::ImageFromBitmapEvent(std::u16string_view BMName, TTransparency& Transparent, bool& Delay) {
    // The handler can leave bitmap null, or answer the wait or error sentinel. The wait sentinel
    // sets Delay and gives no image. GottenBitmap runs in every case once GetBitmap was called,
    // with the handler's own bitmap.
    if (!GetBitmap) return nullptr;
    const std::u16string name(BMName);
    TBitmap* bitmap = nullptr;
    TColor colour = NoTransparentColor;
    GetBitmap(Sender(), name, bitmap, colour);
    ThtImagePtr image;
    try {
        if (bitmap == WaitBitmap()) {
            Delay = true;
        } else if (bitmap && bitmap != ErrorBitmap()) {
            // The handler keeps its bitmap; the picture owns a copy.
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(bitmap);
            // A transparent colour from the handler switches the picture to GIF-style
            // transparency.
            if (colour != NoTransparentColor) Transparent = TrGif;
            image = std::make_shared<ThtBitmapImage>(copy.get(), Transparent, colour, true);
            // The copy is released only after the picture exists; if building the picture throws,
            // the unique_ptr frees the copy.
            copy.release();
        }
    } catch (...) {
        image.reset();
    }
    if (GottenBitmap) GottenBitmap(Sender(), name, bitmap, colour);
    return image;
}

ThtImagePtr ThtDocument::ImageFromImageEvent(std::u16string_view BMName, TTransparency& Transparent, bool& Delay) {
    if (!GetImage) return nullptr;
    const std::u16string name(BMName);
    TStream* stream = nullptr;
    GetImage(Sender(), name, stream);
    ThtImagePtr image;
    try {
        // Same sentinels as for bitmaps. GottenImage always follows GetImage, even when loading
        // threw.
        if (stream == WaitStream()) Delay = true;
        else if (stream && stream != ErrorStream()) image = LoadImageByContent(stream, Transparent);
    } catch (...) {
        image.reset();
    }
    if (GottenImage) GottenImage(Sender(), name, stream);
    return image;
}

ThtImagePtr ThtDocument::ImageFromFile(std::u16string_view BMName, TTransparency Transparent) {
    const std::u16string file = TheOwner ? TheOwner->HtmlExpandFilename(BMName) : std::u16string(BMName);
    // An empty expanded name, or a load that throws, answers null.
    if (file.empty()) return nullptr;
    try {
        return LoadImageFile(htmltext::toUtf8(file), Transparent);
    } catch (...) {
        return nullptr;
    }
}

ThtImagePtr ThtDocument::GetTheImage(std::u16string_view BMName, TTransparency& Transparent, bool& FromCache,
                                     bool& Delay) {
    // The cache lookup counts a use. For a regular address, the bitmap event, the image event and
    // the file are tried in turn, stopping at an image or at Delay; a data address is decoded from
    // its own bytes. A new image is cached under the trimmed upper-case key, while the events see
    // the name as given.
    FromCache = false;
    Delay = false;
    if (BMName.empty()) return nullptr;
    const std::u16string name = TrimString(BMName);
    const std::u16string key = UpperCaseString(name);
    // A picture that carries its own transparent colour is drawn with its
    // mask by every object that shows it: the lookup reports that.
    auto report = [&Transparent](const ThtImagePtr& image) {
        if (image && image->Transp == TrGif) Transparent = TrGif;
    };
    if (ThtImagePtr cached = cachedImage(ImageCache.get(), key, true)) {
        FromCache = true;
        report(cached);
        return cached;
    }
    ThtImagePtr image;
    if (!IsDataImageAddress(name)) {
        image = ImageFromBitmapEvent(BMName, Transparent, Delay);
        if (!image && !Delay) image = ImageFromImageEvent(BMName, Transparent, Delay);
        if (!image && !Delay) image = ImageFromFile(BMName, Transparent);
    } else {
        std::vector<uint8_t> bytes;
        if (DataImageBytes(name, bytes)) {
            TMemoryStream stream(std::move(bytes));
            try {
                image = LoadImageByContent(&stream, Transparent);
            } catch (...) {
                image.reset();
            }
        }
    }
    if (image && ImageCache) ImageCache->AddObject(cacheKey(key), image);
    report(image);
    return image;
}

void ThtDocument::InsertImage(std::u16string_view Src, TStream* Stream, bool& Reformat) {
    // A null stream gives no image, which InsertMadeImage treats as an error for the waiters.
    InsertMadeImage(
        Src, [&]() -> ThtImagePtr { return Stream ? LoadImageByContent(Stream, NotTransp) : nullptr; }, Reformat);
}

void ThtDocument::InsertImage(std::u16string_view Src, TBitmap* Bitmap, TColor Color, TTransparency Transparent,
                              bool OwnsBitmap, bool& Reformat) {
    // An owned bitmap that no picture takes over is freed here.
    std::unique_ptr<TBitmap> owned(OwnsBitmap ? Bitmap : nullptr);
    InsertMadeImage(
        Src,
        [&]() -> ThtImagePtr {
            if (!Bitmap) return nullptr;
            auto image = std::make_shared<ThtBitmapImage>(Bitmap, Color != NoTransparentColor ? TrGif : Transparent,
                                                          Color, OwnsBitmap);
            owned.release();
            return image;
        },
        Reformat);
}

// Three outcomes. A name already cached serves its waiters without an error. A name awaited and
// not cached calls Make: a picture plus a cache serves them, otherwise they are served with an
// error. A name neither cached nor awaited changes nothing, and Make is not called.
void ThtDocument::InsertMadeImage(std::u16string_view Src, const std::function<ThtImagePtr()>& Make, bool& Reformat) {
    Reformat = false;
    const std::u16string key = ImageKey(Src);
    const bool cached = cachedImage(ImageCache.get(), key, false) != nullptr;
    const bool awaited = std::any_of(MissingImages.begin(), MissingImages.end(),
                                     [&](const ThtMissingImage& m) { return m.Name == key; });
    bool error = false, made = false;
    if (!cached && awaited) {
        ThtImagePtr image;
        try {
            image = Make();
        } catch (...) {
            image.reset();
        }
        if (image && ImageCache) {
            // The waiting objects take their own references.
            ImageCache->AddObject(cacheKey(key), image);
            // DecUsage right after AddObject leaves the entry counted only by its waiters.
            ImageCache->DecUsage(cacheKey(key));
            made = true;
        } else {
            error = true;
        }
    }
    if (cached || made || error) ResolveMissingImage(key, error, Reformat);
}

void ThtDocument::ResolveMissingImage(const std::u16string& Key, bool Error, bool& Reformat) {
    // The waiters are taken out first: one that registers again under the
    // same name waits for the next picture instead of being served again.
    std::vector<ThtMissingImage> waiting;
    for (auto it = MissingImages.begin(); it != MissingImages.end();)
        if (it->Name == Key) {
            waiting.push_back(*it);
            it = MissingImages.erase(it);
        } else {
            ++it;
        }
    for (const ThtMissingImage& w : waiting) {
        // A waiter without an image object stands for the page background: unless this is a copy
        // or the load failed, the background is looked up again.
        if (!w.Image) {
            if (!IsCopy && !Error) {
                BitmapLoaded = false;
                GetBackgroundBitmap();
            }
            continue;
        }
        bool reformat = false;
        w.Image->InsertImage(Key, Error, reformat);
        Reformat = Reformat || reformat;
    }
}

// Clearing the expanded name and the loaded flag makes the next GetBackgroundBitmap look the
// picture up anew.
void ThtDocument::SetBackgroundBitmap(std::u16string_view Name, const PtPositionRec& APrec) {
    BackgroundImage.reset();
    BitmapName = Name;
    FBitmapExpanded.clear();
    FBitmapExpandedKnown = false;
    BitmapLoaded = false;
    BackgroundPRec = APrec;
}

// Worked out once per name. Without image events the owner expands the name. With events and an
// ExpandName handler, the handler's answer replaces the name, even when empty. With events and no
// handler, the name stays as it is.
const std::u16string& ThtDocument::ExpandedBitmapName() {
    if (!FBitmapExpandedKnown) {
        FBitmapExpanded = BitmapName;
        if (!GetBitmap && !GetImage) {
            if (TheOwner) FBitmapExpanded = TheOwner->HtmlExpandFilename(BitmapName);
        } else if (ExpandName) {
            std::u16string expanded;
            ExpandName(Sender(), BitmapName, expanded);
            FBitmapExpanded = expanded;
        }
        FBitmapExpandedKnown = true;
    }
    return FBitmapExpanded;
}

void ThtDocument::GetBackgroundBitmap() {
    if (!ShowImages || TrimString(BitmapName).empty() || BackgroundImage) return;
    const std::u16string name = ExpandedBitmapName();
    // Once loaded, the picture is read from the cache without counting a use. A delayed load
    // leaves a waiter with no image object, which ResolveMissingImage turns into a new attempt.
    if (BitmapLoaded) {
        BackgroundImage = cachedImage(ImageCache.get(), ImageKey(name), false);
    } else {
        TTransparency transparent = NotTransp;
        bool fromCache = false, delay = false;
        BackgroundImage = GetTheImage(name, transparent, fromCache, delay);
        if (delay) MissingImages.push_back(ThtMissingImage{ImageKey(name), nullptr});
        BitmapLoaded = true;
    }
    auto gif = std::dynamic_pointer_cast<ThtGifImage>(BackgroundImage);
    if (gif && !IsCopy && gif->Gif().IsAnimated()) {
        // An animated background GIF enters the list once only, however often this runs.
        if (std::find(AGifList.begin(), AGifList.end(), gif) == AGifList.end()) AGifList.push_back(gif);
        gif->Gif().SetAnimate(true);
    }
}

void ThtDocument::CheckGIFList(TObject*) {
    if (IsCopy) return;
    auto background = std::dynamic_pointer_cast<ThtGifImage>(BackgroundImage);
    const bool backgroundAnimated = background && background->Gif().IsAnimated();
    // The frame is read before stepping, so a change after stepping means the background has to be
    // repainted.
    const int frame = background ? background->Gif().CurrentFrame() : 0;
    // A picture that a repaint drops from the list is still stepped this once.
    const std::vector<std::shared_ptr<ThtGifImage>> gifs = AGifList;
    for (const std::shared_ptr<ThtGifImage>& gif : gifs)
        if (gif->Gif().ShowIt) gif->Gif().CheckTime(PPanel);
    if (backgroundAnimated && background->Gif().CurrentFrame() != frame) InvalidatePanel();
    if (Timer) Timer->SetInterval(LaterTickMs);
}

std::unique_ptr<std::vector<std::unique_ptr<TStringList>>> ThtDocument::GetFormcontrolData() {
    // Null when there are no forms; otherwise one entry per form, in form order.
    if (htmlFormList.empty()) return nullptr;
    auto data = std::make_unique<std::vector<std::unique_ptr<TStringList>>>();
    for (const std::unique_ptr<ThtmlFormBase>& form : htmlFormList) data->push_back(form->GetFormSubmission());
    return data;
}

void ThtDocument::SetFormcontrolData(const std::vector<std::unique_ptr<TStringList>>& T) {
    // Extra entries on either side are ignored. A null entry stops the restoring at that form.
    const size_t n = std::min(T.size(), htmlFormList.size());
    for (size_t i = 0; i < n; ++i) {
        if (!T[i]) return;
        try {
            htmlFormList[i]->SetFormData(*T[i]);
        } catch (...) {
            return;  // what was saved no longer fits the page: the rest stays as loaded
        }
    }
}

// ---- layout and drawing

void ThtDocument::ProcessInlines(int32_t SIndex, TProperties* Prop, bool Start) {
    if (!Prop || !InlineList) return;
    // A start opens a box whose end is not known yet. An end closes the newest open box with the
    // same ID, so nested elements with one ID close from the inside out.
    if (Start) {
        auto box = std::make_unique<ThtInThtLineRec>();
        box->StartBDoc = SIndex;
        box->IDB = Prop->ID;
        box->EndB = NoPosition;
        box->EndBDoc = NoPosition;
        ThtVMarginArray values;
        Prop->GetVMarginArray(values);
        // The box's em is the element's own font size.
        Prop->MakeFontSizes();
        ConvertMargins(values, 200, 200, Prop->EmSize(), Prop->ExSize(), 0, box->MargArray);
        InlineList->Add(std::move(box));
        return;
    }
    // The last box of the element that is still open ends here; an end
    // without a start changes nothing.
    for (int i = InlineList->Count() - 1; i >= 0; --i) {
        ThtInThtLineRec* box = InlineList->Items(i);
        if (box->IDB == Prop->ID && box->EndBDoc == NoPosition) {
            box->EndBDoc = SIndex;
            return;
        }
    }
}

int32_t ThtDocument::DoLogic(TCanvas* Canvas, int32_t Y, int32_t Width, int32_t AHeight, int32_t BlHt,
                             int32_t& ScrollWidth, int32_t& Curs) {
    // Each layout gets a new cycle number; the table nesting count starts over.
    ++CycleNumber;
    TableNestLevel = 0;
    InLogic2 = false;
    if (Timer) Timer->SetEnabled(false);
    for (const std::unique_ptr<ThtmlFormBase>& form : htmlFormList) form->SetSizes(Canvas);
    if (Canvas)
        if (TDeviceContext* dc = Canvas->Handle()) dc->SetTextJustification(0, 0);
    // A copy keeps the positions its source converted (it has no source positions itself).
    if (InlineList && !IsCopy) InlineList->NeedsConverting = true;

    // Controls get consecutive tab orders in sorted order, and the list is emptied so the next
    // layout starts fresh.
    if (TabOrderList && !TabOrderList->Empty()) {
        int counter = 0;
        for (const ThtTabOrderEntry& e : TabOrderList->Sorted()) {
            if (e.Control) e.Control->SetTabOrder(counter++);
            else if (e.TabControl) htmlwindows::SetTabOrder(e.TabControl, counter++);
        }
        TabOrderList->Clear();
    }

    const int32_t result = TCell::DoLogic(Canvas, Y, Width, AHeight, BlHt, ScrollWidth, Curs);

    // After layout, every GIF is marked not shown. Outside a copy it restarts at frame 1 and is
    // animated again.
    for (const std::shared_ptr<ThtGifImage>& gif : AGifList) {
        gif->Gif().ShowIt = false;
        gif->Gif().SetAnimate(false);
        if (!IsCopy) {
            gif->Gif().SetCurrentFrame(1);
            gif->Gif().SetAnimate(true);
        }
    }
    // The timer is made once, on the first layout of a document that is not a copy, and runs only
    // while there are GIFs in the list.
    if (!IsCopy && !Timer) {
        Timer = FServices->CreateTimer([this] { CheckGIFList(nullptr); });
        if (Timer) Timer->SetInterval(FirstTickMs);
    }
    if (Timer) Timer->SetEnabled(!AGifList.empty());
    ActivateFormTabbing();
    // The position list is filled only while empty, which is the first layout after construction
    // or Clear.
    if (!IsCopy && PositionList && PositionList->Empty()) AddSectionsToList();
    return result;
}

int32_t ThtDocument::Draw(TCanvas* Canvas, const TRect& ARect, int32_t ClipWidth, int32_t X, int32_t Y, int32_t XRef,
                          int32_t YRef) {
    // PageBottom is the bottom of the drawn rectangle in document terms: YOff 300 and Bottom 500
    // give 800.
    PageBottom = YOff + ARect.Bottom;
    PageShortened = false;
    FirstPageItem = true;
    TableNestLevel = 0;
    SkipDraw = false;
    if (Timer) Timer->SetEnabled(false);
    if (auto gif = std::dynamic_pointer_cast<ThtGifImage>(BackgroundImage); gif && !IsCopy) gif->Gif().ShowIt = true;
    // (Palettes: the platform draws in true colour; there is no palette to select.)

    int32_t result = Y;
    {
        // The guard empties the deferred list on every way out, throws included, so no image entry
        // outlives this drawing.
        struct ClearDeferred {
            TDrawList& list;
            ~ClearDeferred() { list.Clear(); }
        } clearDeferred{DrawList};
        DrawList.Clear();
        result = TCell::Draw(Canvas, ARect, ClipWidth, X, Y, XRef, YRef);
        // Pictures in and beside the text go over every text and background of the page.
        DrawList.DrawImages();
    }

    // After a scroll, panels whose ShowIt stayed false through this drawing are hidden.
    if (YOffChange) {
        ActivateFormTabbing();
        for (TControlObj* panel : PanelList)
            if (panel && !panel->ShowIt)
                if (TWinControl* control = panel->GetControl()) htmlwindows::Hide(control);
    }
    YOffChange = XOffChange = false;
    if (Timer) Timer->SetEnabled(!AGifList.empty());
    return result;
}

ThtguResultType ThtDocument::GetURL(TCanvas* Canvas, int32_t X, int32_t Y, std::unique_ptr<TUrlTarget>& UrlTarg,
                                    TFormControlObjBase*& FormControl, std::u16string* ATitle) {
    if (ATitle) ATitle->clear();
    // The actives are cleared before the hit test, so whatever it leaves in them is compared with
    // the old ones. A link's hover state and the repaint change only when the link changes; the
    // image under the pointer gets its state on every call.
    TFontObj* oldLink = ActiveLink;
    TImageObj* oldImage = ActiveImage;
    ActiveLink = nullptr;
    ActiveImage = nullptr;
    const ThtguResultType result = TCell::GetURL(Canvas, X, Y, UrlTarg, FormControl, ATitle);
    if (LinksActive && ActiveLink != oldLink) {
        if (LinkList) {
            if (oldLink) oldLink->SetAllHovers(LinkList.get(), false);
            if (ActiveLink) ActiveLink->SetAllHovers(LinkList.get(), true);
        }
        InvalidatePanel();
    }
    if (ActiveImage != oldImage && oldImage) oldImage->SetHover(hvOff);
    if (ActiveImage) ActiveImage->SetHover(FServices->LeftButtonDown() ? hvOverDown : hvOverUp);
    return result;
}

void ThtDocument::LButtonDown(bool Down) {
    if (!ActiveImage) return;
    // Only an image under the pointer reacts to the button.
    ActiveImage->SetHover(Down ? hvOverDown : hvOverUp);
    InvalidatePanel();
}

void ThtDocument::CancelActives() {
    // The panel is repainted only when something was active.
    if (ActiveLink || ActiveImage) InvalidatePanel();
    if (ActiveLink) {
        if (LinkList) ActiveLink->SetAllHovers(LinkList.get(), false);
        ActiveLink = nullptr;
    }
    if (ActiveImage) {
        ActiveImage->SetHover(hvOff);
        ActiveImage = nullptr;
    }
}

void ThtDocument::SetYOffset(int32_t Y) {
    // YOffChange is consumed by the next Draw, which hides the panels that stay unshown.
    YOff = Y;
    YOffChange = true;
    HideControls();
}

void ThtDocument::HideControls() {
    for (const std::unique_ptr<ThtmlFormBase>& form : htmlFormList)
        for (int i = 0; i < form->ControlList.Count(); ++i) form->ControlList.GetItem(i)->ShowIt = false;
    for (TControlObj* panel : PanelList)
        if (panel) panel->ShowIt = false;
}

// ---- selection

int32_t ThtDocument::CollectSelectedText(TSelTextCount& Collector) {
    // CB points at the collector only for this call; the guard clears it again, even when copying
    // throws. Only sections overlapping SelB to SelE are asked, taken in position order.
    CB = &Collector;
    struct Release {
        TSelTextCount*& cb;
        ~Release() { cb = nullptr; }
    } release{CB};
    for (int i = 0; i < Count(); ++i) {
        TSectionBase* section = GetItem(i);
        if (section->StartCurs + section->Len <= SelB) continue;
        if (section->StartCurs >= SelE) break;
        section->CopyToClipboard();
    }
    return Collector.Terminate();
}

int32_t ThtDocument::GetSelLength() {
    if (SelB >= SelE) return 0;
    TSelTextCount counter;
    return CollectSelectedText(counter);
}

int32_t ThtDocument::GetSelTextBuf(char16_t* Buffer, int32_t BufSize) {
    // With no selection, a single terminating zero is written and 1 is answered; no buffer, or a
    // size of 0 or less, answers 0.
    if (SelB < SelE) {
        TSelTextBuf buffer(Buffer, BufSize);
        return CollectSelectedText(buffer);
    }
    if (BufSize <= 0 || !Buffer) return 0;
    Buffer[0] = 0;
    return 1;
}

void ThtDocument::CopyToClipboardA(int32_t Leng) {
    if (SelB >= SelE) return;
    TClipBuffer buffer(Leng);
    CollectSelectedText(buffer);
}

// ---- positions

bool ThtDocument::CursorToXY(TCanvas* Canvas, int32_t Cursor, int32_t& X, int32_t& Y) {
    // The caret is placed at a character no later than the last one: with Len 10 and Cursor 10, it
    // goes to character 9 and then 15 pixels to the right.
    if (Len <= 0) return false;  // nothing to place a caret in
    if (!TSectionBaseList::CursorToXY(Canvas, std::min(Cursor, Len - 1), X, Y)) return false;
    if (Cursor >= Len) X += 15;  // after the last character
    return true;
}

int32_t ThtDocument::FindDocPos(int32_t SourcePos, bool Prev) {
    const int32_t pos = TSectionBaseList::FindDocPos(SourcePos, Prev);
    // A source position that no section knows maps to the end of the document.
    return pos < 0 ? Len : pos;
}

TSectionBase* ThtDocument::FindSectionAtPosition(int32_t Pos, int32_t& TopPos, int32_t& Index) {
    TopPos = 0;
    Index = -1;
    if (!PositionList) return nullptr;
    // From the end of the list, the first section whose top is at or above Pos wins. No list, or
    // no such section, answers null with Index -1.
    for (int i = PositionList->Count() - 1; i >= 0; --i) {
        TSectionBase* section = PositionList->GetItem(i);
        const int32_t y = section->GetYPosition();
        if (y <= Pos) {
            TopPos = y;
            Index = i;
            return section;
        }
    }
    return nullptr;
}

int ThtDocument::AddChPosObjectToIDNameList(const std::u16string& S, int32_t Pos) {
    if (!IDNameList) return -1;
    // A document without the list, such as a print copy, answers -1 and makes no object.
    return IDNameList->AddObject(S, new TChPosObj(this, Pos));
}

void ThtDocument::AddSectionToPositionList(TSectionBase* Section) {
    if (PositionList && Section) PositionList->Add(Section);
}

void ThtDocument::ActivateFormTabbing() {
    // Skipped for a copy, for a page without controls or panel, and while the panel or one of its
    // parents is hidden.
    if (IsCopy || !FormControlList || FormControlList->Empty() || !PPanel) return;
    if (!htmlwindows::VisibleWithParents(PPanel)) return;
    FormControlList->ActivateTabbing();
    // Tab into the page from outside finds its first or last control.
    htmlwindows::MakeTabEnds(PPanel);
}

// Null is ignored. The answer points into htmlFormList, which keeps the form.
ThtmlFormBase* ThtDocument::AddForm(std::unique_ptr<ThtmlFormBase> Form) {
    if (!Form) return nullptr;
    htmlFormList.push_back(std::move(Form));
    return htmlFormList.back().get();
}
