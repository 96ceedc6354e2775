/*
 * Control objects are inline sections shown through a window control. On screen they size the
 * control in layout and move it when drawn; in a print copy they paint a placeholder rectangle
 * with the alternative text. A frame object reads its attributes, gets a nested viewer from the
 * document's owner, expands its source into an address and loads it. A single static chain of the
 * addresses being loaded refuses repeats and overly deep nesting. During the nested load, the
 * outer document's parse state is moved aside and restored when the load returns or throws.
 */
#include "html/layout/ControlObjs.h"

#include <algorithm>
#include <vector>

#include "html/layout/AttributeList.h"
#include "html/layout/Borders.h"
#include "html/layout/Document.h"
#include "html/layout/ImageDrawing.h"
#include "html/text/Fonts.h"
#include "html/text/HtmlStrings.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "platform/framework/Controls.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/Translation.h"

using namespace htmltext;

namespace {

// The addresses of the frames being loaded, outermost first: a page that
// frames itself, directly or through others, is not loaded again.
std::vector<std::u16string>& framesLoading() {
    // A function-local static, made on first use and shared by every frame object, so a nested
    // load sees the addresses of the loads around it.
    static std::vector<std::u16string> chain;
    return chain;
}

}  // namespace

// ---- control objects

TControlObj::TControlObj(TCellBasic* Parent, const TControlObj& Source)
    : TSizeableObj(Parent, Source), SetWidth(Source.SetWidth), SetHeight(Source.SetHeight), ShowIt(Source.ShowIt) {}

// std::erase removes every entry that names this object, not only the first.
TControlObj::~TControlObj() {
    // The document's panel list never keeps an object that is gone.
    if (FDocument) std::erase(FDocument->PanelList, this);
}

// With clNone the placeholder is drawn with a clear brush; TFrameObj answers its viewer's colour
// instead.
TColor TControlObj::GetBackgroundColor() { return clNone; }

// A size already known is recomputed only when it depends on a percentage of the available space.
// A print copy, or a size below one pixel in either direction, leaves the control alone. The
// control keeps its place here; DrawInline moves it.
void TControlObj::DrawLogicInline(TCanvas*, TFontObj*, int32_t AvailableWidth, int32_t AvailableHeight) {
    if (ClientSizeKnown && !PercentWidth && !PercentHeight) return;
    CalcSize(AvailableWidth, AvailableHeight, true, SetHeight, SetWidth);
    if (IsCopy() || ClientWidth() < 1 || ClientHeight() < 1) return;
    if (TWinControl* control = GetControl())
        control->SetBounds(control->Left(), control->Top(), ClientWidth(), ClientHeight());
}

void TControlObj::DrawInline(TCanvas* Canvas, int32_t X, int32_t Y, int32_t, TFontObj* FO) {
    if (!IsCopy()) {
        DrawXX = X;
        // On screen, only the position changes; the size set during layout stays.
        if (TWinControl* control = GetControl()) control->SetBounds(X, Y, control->Width(), control->Height());
        return;
    }
    // A print copy shows a placeholder with the alternative text.
    TPen pen;
    // The pen and brush are saved and put back at the end, so the caller's canvas comes back
    // unchanged.
    pen.Assign(Canvas->Pen());
    TBrush brush;
    brush.Assign(Canvas->Brush());
    Canvas->Pen()->SetColor(DocumentThemedColor(FDocument, FO ? FO->TheFont->Color() : clBlack, seFont));
    const TColor background = GetBackgroundColor();
    if (background == clNone) {
        Canvas->Brush()->SetStyle(bsClear);  // no colour: the page shows through
    } else {
        Canvas->Brush()->SetColor(DocumentThemedColor(FDocument, background, seClient));
        Canvas->Brush()->SetStyle(bsSolid);
    }
    Canvas->Rectangle(X, Y, X + ClientWidth(), Y + ClientHeight());
    if (!FAlt.empty()) {
        TFont font;
        font.Assign(Canvas->Font());
        AssignAltTextFont(Canvas);
        // The text is inset 5 pixels on each side: with a width of 100 it runs from X + 5 to X +
        // 95.
        DrawWrappedText(Canvas, X + 5, Y + 5, X + ClientWidth() - 5, Y + ClientHeight() - 5, FAlt);
        Canvas->Font()->Assign(&font);
    }
    Canvas->Brush()->Assign(&brush);
    Canvas->Pen()->Assign(&pen);
}

// ---- inline frames

TFrameObj::TFrameObj(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop)
    : TControlObj(Parent, Position, L, Prop) {
    // A null list leaves every default. When an attribute repeats, the last one wins. A
    // frameborder of 0 removes the border, and scrolling is off only for "no" in any letter case
    // after trimming. The margins are clamped to plus or minus MaxLengthPixels.
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        case AltSy: SetAlt(a->CodePage, a->Name); break;
        case FrameBorderSy: NoBorder = a->Value == 0; break;
        case MarginHeightSy: frMarginHeight = std::clamp(a->Value, -MaxLengthPixels, MaxLengthPixels); break;
        case MarginWidthSy: frMarginWidth = std::clamp(a->Value, -MaxLengthPixels, MaxLengthPixels); break;
        case ScrollingSy: NoScroll = equalsNoCase(trim(a->Name), u"no"); break;
        case SrcSy: FSource = trim(a->Name); break;
        default: break;
        }
    }
    // CreateFrame has to run first: it sets FViewer and FUrl, which LoadFrame needs. The control's
    // size after the load becomes the requested size.
    CreateFrame();
    LoadFrame();
    if (TWinControl* control = GetControl()) {
        SetWidth = control->Width();
        SetHeight = control->Height();
    }
}

TFrameObj::TFrameObj(TCellBasic* Parent, const TFrameObj& Source)
    : TControlObj(Parent, Source), FSource(Source.FSource), frMarginWidth(Source.frMarginWidth),
      frMarginHeight(Source.frMarginHeight), NoScroll(Source.NoScroll) {
    // A print copy gets a viewer of its own; the frame is not loaded again.
    CreateFrame();
}

TFrameObj::~TFrameObj() = default;

std::unique_ptr<TSectionBase> TFrameObj::CreateCopy(TCellBasic* Parent) const {
    return std::unique_ptr<TSectionBase>(new TFrameObj(Parent, *this));
}

// Without an owner there is no viewer and FUrl stays empty, so LoadFrame does nothing. FUrl starts
// as the source, so an ExpandName handler that leaves it unchanged loads the source as written.
void TFrameObj::CreateFrame() {
    ThtDocumentOwner* owner = FDocument ? FDocument->TheOwner : nullptr;
    if (!owner) return;
    FViewer = owner->CreateIFrameControl();
    if (FViewer && FDocument->PPanel)
        if (TWinControl* control = FViewer->Control(); control && control->Parent() != FDocument->PPanel)
            control->SetParent(FDocument->PPanel);
    if (FSource.empty()) return;
    if (FDocument->ExpandName) {
        FUrl = FSource;
        FDocument->ExpandName(FDocument->Sender(), FSource, FUrl);
    } else {
        FUrl = owner->HtmlExpandFilename(FSource);
    }
}

void TFrameObj::LoadFrame() {
    if (FUrl.empty() || !FViewer || !FDocument) return;
    std::vector<std::u16string>& chain = framesLoading();
    // The match ignores letter case. For example, page A framing B which frames A finds A already
    // in the chain [A, B], so the load is logged and skipped.
    const bool repeated =
        std::any_of(chain.begin(), chain.end(), [this](const std::u16string& u) { return equalsNoCase(u, FUrl); });
    if (repeated || chain.size() >= MaxFrameNesting) {
        KV_HLogFmtText(makeResult(0x80000000u, KFAC_RUNTIME, 0x0046),
                       zrnTranslateString("Вложенный фрейм \"%s\" не загружен: он уже загружается выше или "
                                          "вложен слишком глубоко")
                           .c_str(),
                       toUtf8(FUrl).c_str());
        return;
    }
    // The address is pushed before saved is built, and saved's destructor pops it. The aggregate
    // reads the current form, style and no-break flag before the load, and moves the property
    // stack out, so the nested load starts without the outer stack.
    chain.push_back(FUrl);
    // The nested load must not disturb the outer document's parse: its
    // state is put aside and comes back on every way out.
    struct ParseState {
        ThtDocument* Doc;
        ThtmlFormBase* Form;
        TFontStyles Style;
        bool NoBreak;
        std::unique_ptr<ThtModelPropStack> Stack;
        ~ParseState() {
            Doc->SetCurrentForm(Form);
            Doc->SetCurrentStyle(Style);
            Doc->SetNoBreak(NoBreak);
            Doc->SetPropStack(std::move(Stack));
            framesLoading().pop_back();
        }
    } saved{FDocument, FDocument->CurrentForm(), FDocument->CurrentStyle(), FDocument->NoBreak(),
            std::move(FDocument->FPropStack)};
    FViewer->Load(FUrl);
}

void TFrameObj::DrawInline(TCanvas* Canvas, int32_t X, int32_t Y, int32_t YBaseline, TFontObj* FO) {
    // On screen the nested viewer paints itself; a print copy prints its picture.
    if (IsCopy() && FViewer && ClientWidth() > 0 && ClientHeight() > 0) {
        try {
            TBitmap picture;
            picture.SetPixelFormat(pf24bit);
            picture.SetSize(ClientWidth(), ClientHeight());
            if (FViewer->DrawPicture(picture.Canvas(), 0, 0, ClientWidth(), ClientHeight())) {
                // The bitmap's canvas is released before the bitmap is handed to the print
                // routine.
                picture.ReleaseCanvas();
                PrintBitmapDIB(Canvas, X, Y, ClientWidth(), ClientHeight(), &picture);
                return;
            }
        } catch (const Exception&) {
            // A picture too large to make: the placeholder is printed instead.
        }
    }
    TControlObj::DrawInline(Canvas, X, Y, YBaseline, FO);
}

// Without a viewer there is no colour and no control, so the base class skips both.
TColor TFrameObj::GetBackgroundColor() { return FViewer ? FViewer->BackgroundColor() : clNone; }

TWinControl* TFrameObj::GetControl() { return FViewer ? FViewer->Control() : nullptr; }
