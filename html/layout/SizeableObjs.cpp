/*
 * Sizes and paints objects that take their size from attributes, styles and the picture itself.
 * TSizeableObj reads ALIGN, WIDTH, HEIGHT, HSPACE and VSPACE in its constructor. ProcessProperties
 * lets style properties override those values, and CalcSize turns the specifications into a client
 * size. TImageObj adds loading: DrawLogicInline expands the source, asks the document for the
 * picture, lists pending loads in MissingImages and sizes the object or its alt box. DrawInline
 * then places and paints it with border, alt text and focus. InsertImage and ReplaceImage swap
 * pictures in later, and the destructor removes the object from the document's lists.
 */
#include "html/layout/SizeableObjs.h"

#include <algorithm>
#include <cstdlib>

#include "html/layout/AttributeList.h"
#include "html/layout/Borders.h"
#include "html/layout/Document.h"
#include "html/layout/ImageSentinels.h"
#include "html/text/Fonts.h"
#include "html/text/HtmlStrings.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Margins.h"
#include "html/text/Properties.h"
#include "html/text/ScreenColors.h"
#include "platform/framework/Classes.h"
#include "platform/framework/Controls.h"
#include "platform/framework/DeviceContext.h"

using namespace htmltext;

namespace {

// a × b / c rounded (halves away from zero), saturated to 32 bits; c must not be 0.
int32_t mulDiv(int64_t A, int64_t B, int64_t C) {
    // For example, mulDiv(7, 1, 2) = (7 + 1) / 2 = 4 and mulDiv(-7, 1, 2) = -4. The product is
    // taken in 64 bits, so 32-bit operands cannot overflow it.
    const int64_t p = A * B;
    const int64_t q = (std::llabs(p) + std::llabs(C) / 2) / std::llabs(C);
    const int64_t r = (p < 0) != (C < 0) ? -q : q;
    return int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

// The shared pending and broken pictures as the (non-owning) pointers objects hold.
ThtImagePtr sentinel(ThtImage& Image) { return ThtImagePtr(ThtImagePtr(), &Image); }
// Placeholders are recognised by address. sentinel uses the shared_ptr aliasing constructor with
// an empty owner, so it points at the shared picture without owning it.
bool isPlaceholder(const ThtImage* Image) { return Image == &PendingImage() || Image == &BrokenImage(); }

// Names are compared and released in the cache by this key, so " x.gif" and "X.GIF" are the same
// picture.
std::u16string imageKey(std::u16string_view Name) { return UpperCaseString(trim(Name)); }

void startAnimation(ThtDocument* Doc, const std::shared_ptr<ThtGifImage>& Gif) {
    // Only an animated GIF starts. It is listed once in AGifList, and the document's timer is
    // enabled if there is one.
    if (!Doc || !Gif || !Gif->Gif().IsAnimated()) return;
    Gif->Gif().SetAnimate(true);
    if (std::find(Doc->AGifList.begin(), Doc->AGifList.end(), Gif) == Doc->AGifList.end()) Doc->AGifList.push_back(Gif);
    if (Doc->Timer) Doc->Timer->SetEnabled(true);
}

void stopListing(ThtDocument* Doc, const std::shared_ptr<ThtGifImage>& Gif) {
    // Removes every list entry equal to Gif; a null Gif, such as one from a failed cast, does
    // nothing.
    if (Doc && Gif) std::erase(Doc->AGifList, Gif);
}

}  // namespace

void AssignAltTextFont(TCanvas* Canvas) {
    // The face is looked up once per process; when FindInstalledFont finds nothing, the plain name
    // is used.
    static const std::u16string face = [] {
        std::u16string f = FindInstalledFont(u"Arial");
        return f.empty() ? std::u16string(u"Arial") : f;
    }();
    TFont* font = Canvas->Font();
    font->SetName(toUtf8(face));
    font->SetSize(8);
    font->SetStyle(0);
}

TColor DocumentThemedColor(const ThtDocument* Doc, TColor Color, TStyleElement Element) {
    // Without a document the theme always applies; otherwise it applies only when the document's
    // style elements include Element. PalRelative is set in the result.
    const bool useTheme = !Doc || (Doc->FStyleElements & seSet(Element)) != 0;
    return TColor(uint32_t(ThemedColor(Color, useTheme)) | PalRelative);
}

// ---- sizeable objects

TSizeableObj::TSizeableObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TFloatingObj(Parent, Position, L, Prop) {
    // Records whether HSPACE appeared, so the quirks defaults below apply only without it.
    bool hspace = false;
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        case AlignSy: {
            // LEFT and RIGHT make the object float and clear the vertical alignment; other values,
            // such as BOTTOM, leave VertAlign as it was.
            const std::u16string s = UpperCaseString(trim(a->Name));
            if (s == u"TOP") {
                VertAlign = aTop;
            } else if (s == u"MIDDLE" || s == u"ABSMIDDLE") {
                VertAlign = aMiddle;
            } else if (s == u"LEFT" || s == u"RIGHT") {
                Floating = s == u"LEFT" ? aLeft : aRight;
                VertAlign = aNone;
            }
            break;
        }
        case HeightSy:
        case WidthSy: {
            // A value with % is taken only within 0..100, and a larger percentage keeps any
            // earlier size. A plain value is clamped to plus or minus MaxLengthPixels.
            const bool percent = a->Name.find(u'%') != std::u16string::npos;
            int32_t& spec = a->Which == HeightSy ? SpecHeight : SpecWidth;
            bool& isPercent = a->Which == HeightSy ? PercentHeight : PercentWidth;
            if (!percent) {
                spec = std::clamp(a->Value, -MaxLengthPixels, MaxLengthPixels);
                isPercent = false;
            } else if (a->Value >= 0 && a->Value <= 100) {
                spec = a->Value;
                isPercent = true;
            }
            break;
        }
        case HSpaceSy:
            // HSPACE sets only HSpaceL here, as a size capped at 40; the 64-bit abs also handles
            // INT32_MIN.
            HSpaceL = int32_t(std::min<int64_t>(std::llabs(int64_t(a->Value)), 40));
            hspace = true;
            break;
        case VSpaceSy:
            // A negative space would lift the object over the text above it.
            VSpaceT = std::clamp(a->Value, 0, 40);
            break;
        default: break;
        }
    }
    // The document's mode decides when there is a document, otherwise the properties' mode; with
    // neither, quirks mode is off.
    const bool quirks = FDocument ? FDocument->UseQuirksMode() : Prop && Prop->UseQuirksMode();
    if (!hspace && quirks) {
        // In quirks mode, a float without HSPACE gets 3 pixels only on the side facing the text: a
        // left float gets 0 left and 3 right.
        if (Floating == aLeft) {
            HSpaceL = 0;
            HSpaceR = 3;
        } else if (Floating == aRight) {
            HSpaceL = 3;
            HSpaceR = 0;
        }
    }
}

// Used by the URL-only image constructor: no attributes and no border.
TSizeableObj::TSizeableObj(TCellBasic* Parent) : TFloatingObj(Parent, 0, nullptr, nullptr) { NoBorder = true; }

TSizeableObj::TSizeableObj(TCellBasic* Parent, const TSizeableObj& Source)
    : TFloatingObj(Parent, Source), FAlt(Source.FAlt), FClientHeight(Source.FClientHeight),
      FClientWidth(Source.FClientWidth), ClientSizeKnown(Source.ClientSizeKnown), SpecWidth(Source.SpecWidth),
      SpecHeight(Source.SpecHeight), Title(Source.Title), NoBorder(Source.NoBorder), BorderSize(Source.BorderSize) {}

void TSizeableObj::SetAlt(int, std::u16string_view Value) {
    while (!Value.empty() && (Value.back() == u'\n' || Value.back() == u'\r')) Value.remove_suffix(1);
    FAlt = Value;
}

void TSizeableObj::ProcessProperties(TProperties* Prop) {
    if (!Prop) return;
    ThtAlignmentStyle align = aNone;
    if (Prop->GetVertAlign(align)) VertAlign = align;
    ThtAlignmentStyle side = aNone;
    // Only a left or right float counts; any other float value keeps the floating the attributes
    // gave.
    const bool floated = Prop->GetFloat(side) && (side == aLeft || side == aRight);
    if (floated) {
        Floating = side;
        VertAlign = aNone;
    }
    // A title set earlier from ALT or TITLE wins over the style's title.
    if (Title.empty()) Title = Prop->PropTitle;

    ThtVMarginArray values;
    Prop->GetVMarginArray(values);
    ThtMarginArray pixels;
    // Em lengths of the object are its own font size, not its parent's.
    Prop->MakeFontSizes();
    ConvertObjectMargins(values, 200, Prop->EmSize(), Prop->ExSize(), pixels);
    // A margin that was never set (or is "auto") keeps the space the
    // attributes gave.
    auto given = [](int32_t V) { return V != NoValueSentinel && V != AutoSentinel; };
    if (given(pixels[MarginLeft])) HSpaceL = pixels[MarginLeft];
    if (given(pixels[MarginRight])) HSpaceR = pixels[MarginRight];
    if (given(pixels[MarginTop])) VSpaceT = pixels[MarginTop];
    if (given(pixels[MarginBottom])) VSpaceB = pixels[MarginBottom];
    // A size set in the style replaces the attribute's; "auto" drops it; a
    // size the style leaves unset keeps it.
    auto size = [&](ThtPropertyIndex Index, int32_t& Spec, bool& Percent) {
        const ThtVariant& v = values[Index];
        // "auto" sets Spec to -1, which is below 1, so CalcSize treats that side as not given.
        if (VarIsStr(v) && lower(trim(VarStr(v))) == u"auto") {
            Percent = false;
            Spec = -1;
            return;
        }
        const int32_t px = pixels[Index];
        if (px == NoValueSentinel || px == AutoSentinel) return;
        Percent = VarIsStr(v) && VarStr(v).find(u'%') != std::u16string::npos;
        // A percentage arrives as pixels of the base 200 passed to ConvertObjectMargins, so
        // halving restores it: 50% becomes 100 pixels and then 50 again.
        Spec = Percent ? mulDiv(px, 100, 200) : px;
    };
    size(piWidth, SpecWidth, PercentWidth);
    size(piHeight, SpecHeight, PercentHeight);
    // The float is applied again after sizing and the style's vertical-align is read once more, so
    // an explicit vertical-align wins over the float's aNone.
    if (floated) {
        Floating = side;
        VertAlign = aNone;
    }
    if (Prop->GetVertAlign(align)) VertAlign = align;

    // A border style of its own replaces the attribute's border; a visible
    // one takes its room beside the picture (the inline box draws it there).
    if (Prop->BorderStyleNotBlank()) {
        // A style border replaces the attribute's: NoBorder is set and BorderSize is 0, so
        // DrawInline draws no frame of its own.
        NoBorder = true;
        BorderSize = 0;
    }
    if (Prop->HasBorderStyle()) {
        HSpaceL += pixels[BorderLeftWidth];
        HSpaceR += pixels[BorderRightWidth];
        VSpaceT += pixels[BorderTopWidth];
        VSpaceB += pixels[BorderBottomWidth];
    }
    if (const ThtDisplayStyle d = Prop->GetDisplay(); d != pdUnassigned) FDisplay = d;
}

void TSizeableObj::CalcSize(int32_t AvailableWidth, int32_t AvailableHeight, bool SizeKnown, int32_t ImageHeight,
                            int32_t ImageWidth) {
    // A specification of 0 or -1 counts as not given.
    const bool hasWidth = SpecWidth >= 1, hasHeight = SpecHeight >= 1;
    // A picture without a width or a height has no shape to keep: a side
    // scaled from it is 0 (not known), never what a division by 0 gives.
    const bool shaped = ImageWidth > 0 && ImageHeight > 0;
    auto scaled = [&](int32_t Side, int32_t Num, int32_t Den) { return shaped ? mulDiv(Side, Num, Den) : 0; };
    int32_t w = 0, h = 0;
    // Percentages take precedence. For WIDTH 50% with 600 available, a 200×100 picture and no
    // height, w is 300 and h is 300×100/200 = 150.
    if (PercentWidth && hasWidth) {
        w = mulDiv(AvailableWidth, SpecWidth, 100);
        if (!hasHeight) h = scaled(w, ImageHeight, ImageWidth);
        else if (PercentHeight) h = mulDiv(AvailableHeight, SpecHeight, 100);
        else h = SpecHeight;
    } else if (PercentHeight && hasHeight) {
        h = mulDiv(AvailableHeight, SpecHeight, 100);
        w = hasWidth ? SpecWidth : scaled(h, ImageWidth, ImageHeight);
    } else if (hasWidth && hasHeight) {
        // Only two fixed sizes make the size known without the picture. The percentage branches
        // leave ClientSizeKnown as it was, and DrawLogicInline recomputes them anyway.
        w = SpecWidth;
        h = SpecHeight;
        ClientSizeKnown = true;
    } else {
        if (hasHeight) {
            h = SpecHeight;
            w = scaled(h, ImageWidth, ImageHeight);
        } else if (hasWidth) {
            w = SpecWidth;
            h = scaled(w, ImageHeight, ImageWidth);
        } else {
            w = std::max(ImageWidth, 0);
            h = std::max(ImageHeight, 0);
        }
        // The size counts as known only for a real picture (not a placeholder) with both sides
        // above 0.
        ClientSizeKnown = SizeKnown && shaped;
    }
    // A side scaled from the other is kept within the bound of every length.
    SetClientWidth(std::clamp(w, 0, MaxLengthPixels));
    SetClientHeight(std::clamp(h, 0, MaxLengthPixels));
}

bool TSizeableObj::PtInDrawRect(int32_t X, int32_t Y, int32_t& IX, int32_t& IY) {
    if (FDisplay == pdNone) return false;
    // The point is taken relative to DrawXX and DrawYY, the picture's corner inside the border, in
    // 64 bits. The hit area is the client size less both borders, and IX and IY are written only
    // on success.
    const int64_t ix = int64_t(X) - DrawXX, iy = int64_t(Y) - DrawYY;
    if (ix < 0 || iy < 0 || ix >= int64_t(ClientWidth()) - 2 * BorderSize ||
        iy >= int64_t(ClientHeight()) - 2 * BorderSize)
        return false;
    IX = int32_t(ix);
    IY = int32_t(iy);
    return true;
}

void TSizeableObj::DrawInline(TCanvas*, int32_t X, int32_t, int32_t, TFontObj*) {
    // Only an original records X for hit tests; a copy's DrawXX is not changed here.
    if (!IsCopy()) DrawXX = X;
}

// ---- images

TImageObj::TImageObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TSizeableObj(Parent, Position, L, Prop) {
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        case ActiveSy: FHoverImage = true; break;
        case AltSy:
            SetAlt(a->CodePage, a->Name);
            // ALT also becomes the title; a TITLE attribute, checked after the loop, replaces it.
            Title = FAlt;
            break;
        case BorderSy:
            // BORDER 0 means no border, and the width is clamped to 0..10.
            NoBorder = a->Value == 0;
            BorderSize = std::clamp(a->Value, 0, 10);
            break;
        case IsMapSy: IsMap = true; break;
        case NameSy: RegisterName(trim(a->Name)); break;
        case SrcSy: FSource = trim(a->Name); break;
        case TranspSy: Transparent = LLCorner; break;
        case UseMapSy:
            UseMap = true;
            MapName = UpperCaseString(trim(a->Name));
            // A leading # is dropped, but a lone "#" stays as the name.
            if (MapName.size() > 1 && MapName[0] == u'#') MapName.erase(0, 1);
            break;
        default: break;
        }
    }
    TAttribute* title = nullptr;
    if (L && L->Find(TitleSy, title) && title) Title = title->Name;
}

TImageObj::TImageObj(TCellBasic* Parent, std::u16string_view AnURL) : TSizeableObj(Parent), FSource(AnURL) {}

TImageObj::TImageObj(TCellBasic* Parent, const TImageObj& Source)
    : TSizeableObj(Parent, Source), FSource(Source.FSource), FImage(Source.FImage), OrigImage(Source.OrigImage),
      Transparent(Source.Transparent), FHover(Source.FHover), FHoverImage(Source.FHoverImage),
      AltHeight(Source.AltHeight), AltWidth(Source.AltWidth), ObjHeight(Source.ObjHeight), ObjWidth(Source.ObjWidth),
      IsMap(Source.IsMap), UseMap(Source.UseMap), MapName(Source.MapName), Swapped(Source.Swapped),
      Missing(Source.Missing) {}

TImageObj::~TImageObj() {
    // The document never keeps an image object that is gone.
    if (FDocument) {
        if (FDocument->ActiveImage == this) FDocument->ActiveImage = nullptr;
        std::erase_if(FDocument->MissingImages, [this](const ThtMissingImage& m) { return m.Image == this; });
        // Pictures themselves are shared and go with their last user.
        if (!IsCopy() && !FSource.empty() && OrigImage && FDocument->ImageCache)
            FDocument->ImageCache->DecUsage(toUtf8(imageKey(FSource)));
    }
}

std::unique_ptr<TSectionBase> TImageObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TImageObj(Parent, *this));
}

void TImageObj::TakeLoadedImage(ThtImagePtr Image, bool FromCache) {
    // Any other picture is stored as given; FImage and OrigImage start as the same pointer.
    if (auto gif = std::dynamic_pointer_cast<ThtGifImage>(Image)) {
        // A cached GIF is shared: this object animates a copy of its own.
        if (FromCache) gif = gif->Clone();
        // A hover image does not animate here; SetHover starts it.
        if (!FHoverImage) startAnimation(FDocument, gif);
        Image = gif;
    }
    FImage = Image;
    OrigImage = Image;
}

void TImageObj::DrawLogicInline(TCanvas* Canvas, TFontObj* FO, int32_t AvailableWidth, int32_t AvailableHeight) {
    if (FDisplay == pdNone) {
        ObjWidth = ObjHeight = 0;
        SetClientWidth(0);
        SetClientHeight(0);
        return;
    }
    ThtDocument* doc = FDocument;
    // Without a document, images are shown.
    const bool showImages = !doc || doc->ShowImages;
    if (!showImages) {
        // With images off, the pending placeholder stands in and nothing is loaded.
        FImage = sentinel(PendingImage());
    } else if (!FImage && doc && !imageKey(FSource).empty()) {
        if (!doc->GetBitmap && !doc->GetImage) {
            if (doc->TheOwner) FSource = doc->TheOwner->HtmlExpandFilename(FSource);
        } else if (doc->ExpandName) {
            std::u16string expanded = FSource;
            doc->ExpandName(doc->Sender(), FSource, expanded);
            FSource = expanded;
        }
        const std::u16string name = imageKey(FSource);
        // If another object already waits for this name, no second request is made and this object
        // waits as well.
        const bool waiting = std::any_of(doc->MissingImages.begin(), doc->MissingImages.end(),
                                         [&](const ThtMissingImage& m) { return m.Name == name; });
        ThtImagePtr loaded;
        if (!waiting) {
            bool fromCache = false, delay = false;
            loaded = doc->GetTheImage(FSource, Transparent, fromCache, delay);
            // delay means the picture comes later, so Missing marks this object as pending.
            if (delay) Missing = true;
            if (loaded) TakeLoadedImage(loaded, fromCache);
        } else {
            Missing = true;
        }
        if (!loaded) {
            if (Missing) {
                FImage = sentinel(PendingImage());
                // The object is listed under the image key so the document can find it by name
                // later.
                doc->MissingImages.push_back({name, this});
            } else {
                FImage = sentinel(BrokenImage());
            }
        }
    }
    const bool placeholder = isPlaceholder(FImage.get());

    // A linked image gets at least a one-pixel border unless NoBorder is set.
    if (!NoBorder && FO && !FO->URL().empty()) BorderSize = std::max(BorderSize, 1);
    // The size is recomputed while it is not known, and on every pass for percentages, since the
    // available space can change.
    if (!ClientSizeKnown || PercentWidth || PercentHeight) {
        const int32_t pw = FImage ? FImage->Width() : 0, ph = FImage ? FImage->Height() : 0;
        CalcSize(AvailableWidth, AvailableHeight, !placeholder, ph, pw);
        // A border wider than the object leaves no picture, never a negative one.
        ObjWidth = std::max(0, ClientWidth() - 2 * BorderSize);
        ObjHeight = std::max(0, ClientHeight() - 2 * BorderSize);
    }
    // A real picture that is shown needs no alt box.
    if (showImages && !placeholder) return;
    // Only when both specifications are -1 is an alt box sized from its text: text width plus 26
    // and at least 24 high. Text of 50×14 gives a 76×24 box.
    if (SpecWidth == -1 && SpecHeight == -1) {
        if (!FAlt.empty() && Canvas) {
            TFont saved;
            // The canvas font is saved and restored around the measurement, so the caller's font
            // is unchanged.
            saved.Assign(Canvas->Font());
            AssignAltTextFont(Canvas);
            TRect r{0, 0, 0, 0};
            if (TDeviceContext* dc = Canvas->Handle()) dc->DrawText(FAlt + u"\r\n", r, DT_CALCRECT);
            Canvas->Font()->Assign(&saved);
            AltWidth = r.Width() + 26;
            AltHeight = std::max(24, r.Height());
        } else {
            // Without alt text, the box is the picture size but at least 24 on each side.
            AltWidth = std::max(ObjWidth, 24);
            AltHeight = std::max(ObjHeight, 24);
        }
        SetClientHeight(AltHeight + 2 * BorderSize);
        SetClientWidth(AltWidth + 2 * BorderSize);
    } else {
        // With a size given, the alt box is the picture area.
        AltWidth = ObjWidth;
        AltHeight = ObjHeight;
    }
}

void TImageObj::DoDraw(TCanvas* Canvas, int32_t XX, int32_t Y, ThtImage* ddImage) {
    if (!ddImage) return;
    // Real pictures are stretched to the object size; the shared placeholders draw at their own
    // size.
    int32_t w = ObjWidth, h = ObjHeight;
    const bool shared = isPlaceholder(ddImage);
    if (shared) {
        w = ddImage->Width();
        h = ddImage->Height();
    } else {
        ddImage->Transp = Transparent;  // the shared pictures keep their own
    }
    // On screen only what meets the paint rectangle is drawn.
    if (TDeviceContext* dc = Canvas ? Canvas->Handle() : nullptr; dc && !IsCopy())
        if (!dc->RectVisible(TRect{XX, Y, int32_t(std::min<int64_t>(int64_t(XX) + w, INT32_MAX)),
                                   int32_t(std::min<int64_t>(int64_t(Y) + h, INT32_MAX))}))
            return;
    try {
        // Copies go through Print with white passed as colour; originals use Draw.
        if (IsCopy()) ddImage->Print(Canvas, XX, Y, w, h, TColor(0xFFFFFF));
        else ddImage->Draw(Canvas, XX, Y, w, h);
    } catch (const Exception& e) {
        // A picture that cannot be drawn leaves its place empty; the failure is kept.
        LastDrawError() = ThtDrawError{e.Message(), ddImage};
    }
}

void TImageObj::DrawInline(TCanvas* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) {
    ThtDocument* doc = FDocument;
    const int32_t yOff = doc ? doc->YOff : 0;
    // Coordinates arrive in document space. Subtracting YOff gives canvas space, and DrawYY gets
    // YOff back after drawing so hit tests stay in document space.
    Y -= yOff;
    YBaseline -= yOff;
    const bool showImages = !doc || doc->ShowImages;
    ThtImage* picture = showImages ? FImage.get() : &PendingImage();
    const bool placeholder = !showImages || isPlaceholder(picture);

    Canvas->Brush()->SetStyle(bsClear);
    AssignAltTextFont(Canvas);

    const int32_t descent = FO ? FO->Descent : 0, tmHeight = FO ? FO->tmHeight : 0;
    // midY centres the box on the middle of the text line. With baseline 100, descent 4, tmHeight
    // 16, client height 40 and no spaces, midY is 100 + 4 - 8 - 20 = 76.
    const int32_t midY = YBaseline + descent - tmHeight / 2 - (ClientHeight() + VSpaceB - VSpaceT) / 2;
    const bool isFloat = Floating == aLeft || Floating == aRight;
    const bool atMiddle = VertAlign == aMiddle, atBottom = VertAlign == aBaseline || VertAlign == aBottom;
    // The client area's top, by alignment; a float's Y is its client area's
    // top already, placed by layout.
    const int32_t top = isFloat ? Y : atMiddle ? midY : atBottom ? YBaseline - ClientHeight() - VSpaceB : Y + VSpaceT;
    // Where the picture went, inside the border (a float's place stays in FloatYY).
    DrawXX = X;
    DrawYY = top;
    if (BorderSize > 0) {
        DrawXX += BorderSize;
        DrawYY += BorderSize;
    }
    // A placeholder is drawn only when the alt box is at least 24 on each side.
    if (!(placeholder && (AltWidth < 24 || AltHeight < 24))) {
        const int32_t d = placeholder ? 4 : 0;  // the small placeholder picture sits inside the alt box
        DoDraw(Canvas, DrawXX + d, DrawYY + d, picture);
    }
    DrawYY += yOff;
    TDeviceContext* dc = Canvas->Handle();
    if (dc) dc->SetTextAlign(0);

    const TColor fontColour = DocumentThemedColor(doc, FO ? FO->TheFont->Color() : clBlack, seFont);
    // A placeholder without a border gets its alt text and a raised frame. The text starts 24
    // pixels in, past the small picture; the box top follows the same alignment as top but uses
    // AltHeight.
    if (placeholder && BorderSize == 0) {
        const int32_t boxTop = atMiddle ? midY : atBottom ? YBaseline - VSpaceB - AltHeight : Y;
        Canvas->Font()->SetColor(fontColour);
        DrawWrappedText(Canvas, X + 24, boxTop + 4, X + AltWidth - 2, boxTop + AltHeight - 1, FAlt);
        RaisedRect(doc, Canvas, X, boxTop, X + AltWidth, boxTop + AltHeight, false, 1);
    }
    const TRect clientRect{X, top, X + ClientWidth(), top + ClientHeight()};
    // The border is drawn inside the client rectangle with a pen BorderSize wide in the font
    // colour, and the pen is restored afterwards.
    if (BorderSize > 0) {
        TPen saved;
        saved.Assign(Canvas->Pen());
        Canvas->Pen()->SetColor(fontColour);
        Canvas->Pen()->SetWidth(BorderSize);
        Canvas->Pen()->SetStyle(psInsideFrame);
        Canvas->Font()->SetColor(fontColour);
        if (placeholder) {
            // DrawYY is back in document space here, so YOff is taken off again for the canvas.
            const int32_t canvasTop = DrawYY - yOff;
            DrawWrappedText(Canvas, DrawXX + 24, canvasTop + 4, DrawXX + AltWidth - 2, canvasTop + AltHeight - 1, FAlt);
        }
        Canvas->Rectangle(clientRect);
        Canvas->Pen()->Assign(&saved);
    }
    // A copy with a link and a LinkDrawnEvent handler reports the link's client rectangle instead
    // of drawing a focus rectangle.
    const bool linkDrawn = IsCopy() && doc && doc->LinkDrawnEvent && FO && !FO->URL().empty();
    if ((MyFormControl && MyFormControl->Active) || (FO && FO->Active) || linkDrawn) {
        const TColor savedText = dc ? dc->GetTextColor() : clBlack;
        // The text colour is set to black for the focus drawing and restored afterwards.
        if (dc) dc->SetTextColor(clBlack);
        Canvas->Brush()->SetColor(clWhite);
        if (IsCopy()) {
            if (linkDrawn) doc->LinkDrawnEvent(doc->Sender(), doc->LinkPage, FO->URL(), FO->Link().Target, clientRect);
        } else if (doc && doc->TheOwner && doc->TheOwner->ShowFocusRect()) {
            Canvas->DrawFocusRect(clientRect);
        }
        if (dc) dc->SetTextColor(savedText);
    }
}

void TImageObj::SetHover(ThtHover Value) {
    // Only a hover image reacts, and only to a change. A picture that is not a GIF returns before
    // FHover is updated.
    if (Value == FHover || !FHoverImage) return;
    auto gif = std::dynamic_pointer_cast<ThtGifImage>(FImage);
    if (!gif) return;
    TGIFImage& g = gif->Gif();
    if (Value != hvOff) {
        // With two frames, any hover shows frame 2. With three frames, "over and down" shows 3 and
        // other hovers show 2. Larger GIFs animate instead.
        if (g.NumFrames() == 2) g.SetCurrentFrame(2);
        else if (g.NumFrames() == 3) g.SetCurrentFrame(Value == hvOverDown ? 3 : 2);
        else startAnimation(FDocument, gif);
    } else {
        // Turning hover off stops the animation, puts a GIF of up to three frames back on frame 1,
        // and removes it from the animation list.
        g.SetAnimate(false);
        if (g.NumFrames() <= 3) g.SetCurrentFrame(1);
        stopListing(FDocument, gif);
    }
    FHover = Value;
    if (FDocument && FDocument->PPanel) FDocument->PPanel->Invalidate();
}

bool TImageObj::InsertImage(std::u16string_view UName, bool Error, bool& Reformat) {
    Reformat = false;
    // Only an object still showing the pending placeholder takes a picture; any other answers
    // false with Reformat false.
    if (FImage.get() != &PendingImage()) return false;
    if (Error) {
        FImage = sentinel(BrokenImage());
    } else {
        // Without a document, or when the picture still cannot be had, the answer is true but the
        // placeholder and Missing stay.
        if (!FDocument) return true;
        bool fromCache = false, delay = false;
        ThtImagePtr loaded = FDocument->GetTheImage(UName, Transparent, fromCache, delay);
        if (!loaded) return true;
        TakeLoadedImage(loaded, fromCache);
    }
    Missing = false;
    // Layout is redone only when the size depended on the picture.
    Reformat = !ClientSizeKnown;
    return true;
}

void TImageObj::ReplaceImage(TStream& NewImage) {
    try {
        // Transparency is cleared before loading and stays cleared even when no picture results.
        Transparent = NotTransp;
        ThtImagePtr fresh = LoadImageByContent(&NewImage, NotTransp);
        if (!fresh) return;
        // The old GIF leaves the animation list before the new picture takes its place.
        stopListing(FDocument, std::dynamic_pointer_cast<ThtGifImage>(FImage));
        // The picture as loaded stays; a picture swapped in earlier goes.
        Swapped = true;
        FImage = fresh;
        if (auto gif = std::dynamic_pointer_cast<ThtGifImage>(fresh)) {
            if (FHoverImage) {
                gif->Gif().SetAnimate(false);
                FHover = hvOff;
            } else {
                startAnimation(FDocument, gif);
            }
        }
        // Only the first list entry for this object is removed.
        if (Missing && FDocument) {
            auto it = std::find_if(FDocument->MissingImages.begin(), FDocument->MissingImages.end(),
                                   [this](const ThtMissingImage& m) { return m.Image == this; });
            if (it != FDocument->MissingImages.end()) FDocument->MissingImages.erase(it);
        }
        Missing = false;
        if (FDocument && FDocument->PPanel) FDocument->PPanel->Invalidate();
    } catch (...) {
        // A picture that cannot replace the old one leaves it shown.
    }
}

TBitmap* TImageObj::Bitmap() const {
    if (!FImage) return nullptr;
    // The shared error bitmap counts as no bitmap.
    if (auto* b = dynamic_cast<ThtBitmapImage*>(FImage.get()); b && b->GetBitmap() == ErrorBitmap()) return nullptr;
    return FImage->GetBitmap();
}

// Items are cast with static_cast, so the list must hold only TSizeableObj objects.
TSizeableObj* TSizeableObjList::GetItem(int Index) const { return static_cast<TSizeableObj*>(Items(Index)); }
