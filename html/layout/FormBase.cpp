/*
 * Keeps HTML forms and the base of their controls: a form gathers its controls, builds name=value
 * submissions from each control's GetSubmission texts, restores saved values by name and resets
 * them. A control keeps its place, size, visibility and tab stop in WindowState whether or not its
 * window exists. Each setter writes WindowState first and passes the value on to a made window
 * only when the control is not a print copy. GetTheControl makes the window on first need through
 * MakeWindow, then applies the stored state to it. ReadTag joins the control to the current form
 * and the document's lists, and the event handlers forward to the document's callbacks.
 */
#include "html/layout/FormBase.h"

#include <algorithm>
#include <utility>

#include "html/layout/AttributeList.h"
#include "html/layout/Document.h"
#include "html/text/HtmlText.h"
#include "html/text/Margins.h"
#include "html/text/Properties.h"
#include "html/layout/TabPlaces.h"
#include "html/layout/WindowControls.h"
#include "platform/framework/Classes.h"

using namespace htmltext;

namespace {

// Window controls wait here, off-screen, until the layout draws them.
constexpr int OffScreenLeft = -4000;

// a × b / c rounded (halves away from zero), saturated to 32 bits; c must not be 0.
int32_t mulDiv(int64_t A, int64_t B, int64_t C) {
    // The product is taken in 64 bits. For example, FWidth 50 times AvailableWidth 301 gives
    // 15050.
    const int64_t p = A * B;
    // Half the divisor is added to the magnitude before dividing, so halves round away from zero:
    // (15050 + 50) / 100 = 151, and -15050 / 100 gives a magnitude of 151 as well.
    const int64_t q = (std::llabs(p) + std::llabs(C) / 2) / std::llabs(C);
    // The result is negative when exactly one of the product and the divisor is negative. It is
    // then clamped into the int32 range.
    return int32_t(std::clamp<int64_t>((p < 0) != (C < 0) ? -q : q, INT32_MIN, INT32_MAX));
}

void invalidatePanel(ThtDocument* Doc) {
    if (Doc && Doc->PPanel) Doc->Services().Invalidate(Doc->PPanel);
}

}  // namespace

// ---- control lists

void TFormControlObjList::ActivateTabbing() {
    // Only windowed controls that are not shown in the current layout are touched. They move to
    // the off-screen left and are made visible, so Tab can reach them without their being seen.
    for (int i = 0; i < Count(); ++i) {
        TFormControlObjBase* control = GetItem(i);
        if (control->ShowIt || !control->Windowed()) continue;
        control->SetLeft(OffScreenLeft);
        control->Show();
    }
}

void TFormControlObjList::DeactivateTabbing() {
    for (int i = 0; i < Count(); ++i) {
        TFormControlObjBase* control = GetItem(i);
        // This hides only the same off-screen controls that ActivateTabbing showed; controls shown
        // in the layout keep their visibility.
        if (control->ShowIt || !control->Windowed()) continue;
        control->Hide();
    }
}

// ---- forms

ThtmlFormBase::ThtmlFormBase(ThtDocument* ADocument) : Document(ADocument) {}

ThtmlFormBase::~ThtmlFormBase() {
    // A document still naming the form as its current one forgets it.
    if (Document && Document->FCurrentForm == this) Document->FCurrentForm = nullptr;
}

void ThtmlFormBase::InsertControl(TFormControlObjBase* Ctrl) {
    // ControlList was made owning, so from here on the form frees the control.
    ControlList.Add(Ctrl);
    // The kind, not GetHidden: a control joins while it is still being constructed.
    if (Ctrl->Kind() != ThtFormControlKind::Hidden) ++NonHiddenCount;
}

void ThtmlFormBase::SetSizes(TCanvas* Canvas) {
    for (int i = 0; i < ControlList.Count(); ++i) ControlList.GetItem(i)->SetHeightWidth(Canvas);
}

namespace {

void addSubmissions(TFormControlObjBase* Control, TStringList& List) {
    std::u16string s;
    // Indices 0, 1, 2 and so on are asked until GetSubmission returns false. An empty text is
    // skipped but does not end the loop. The base GetSubmission returns false at index 0, so a
    // control that does not override it adds nothing.
    for (int index = 0; Control->GetSubmission(index, s); ++index)
        if (!s.empty()) List.Add(toUtf8(s));
}

}  // namespace

std::unique_ptr<TStringList> ThtmlFormBase::GetFormSubmission() {
    auto list = std::make_unique<TStringList>();
    // Disabled controls are included here, unlike in SubmitTheForm.
    for (int i = 0; i < ControlList.Count(); ++i) addSubmissions(ControlList.GetItem(i), *list);
    return list;
}

void ThtmlFormBase::SubmitTheForm(const std::u16string& ButtonSubmission) {
    // Without a document or a SubmitForm handler, no list is built at all.
    if (!Document || !Document->SubmitForm) return;
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < ControlList.Count(); ++i)
        if (TFormControlObjBase* control = ControlList.GetItem(i); !control->Disabled) addSubmissions(control, *list);
    if (!ButtonSubmission.empty()) list->Add(toUtf8(ButtonSubmission));
    // The list is moved into the handler, which then owns it.
    Document->SubmitForm(Document->Sender(), Action, Target, EncType, Method, std::move(list));
}

void ThtmlFormBase::SetFormData(const TStringList& SL) {
    // The lines split once: name (before the first '=') and value.
    std::vector<std::pair<std::u16string, std::u16string>> lines;
    for (int k = 0; k < SL.Count(); ++k) {
        const std::u16string line = fromUtf8(SL.Get(k));
        // A line without '=' is dropped. Only the first '=' splits, so "a=b=c" gives the name "a"
        // and the value "b=c".
        const size_t eq = line.find(u'=');
        if (eq == std::u16string::npos) continue;
        lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    for (int i = 0; i < ControlList.Count(); ++i) {
        TFormControlObjBase* control = ControlList.GetItem(i);
        // Every control gets SetDataInit, even one with no matching line, before any of its values
        // arrive.
        control->SetDataInit();
        // n counts matches for this control alone, so several lines with the same name reach it as
        // indices 0, 1 and so on. Names are compared without regard to case.
        int n = 0;
        for (const auto& [name, value] : lines)
            if (equalsNoCase(name, control->FName)) control->SetData(n++, value);
    }
}

void ThtmlFormBase::ResetControls() {
    for (int i = 0; i < ControlList.Count(); ++i) ControlList.GetItem(i)->ResetToValue();
}

// ---- form controls

TFormControlObjBase::TFormControlObjBase(TCellBasic* Parent, int32_t Position, TAttributeList* L, TProperties* Prop,
                                         ThtFormControlKind AKind)
    : TFloatingObj(Parent, Position, L, Prop), FKind(AKind) {}

TFormControlObjBase::TFormControlObjBase(TCellBasic* Parent, const TFormControlObjBase& Source)
    : TFloatingObj(Parent, Source), FName(Source.FName), FID(Source.FID), MyForm(Source.MyForm), BordT(Source.BordT),
      BordB(Source.BordB), FHeight(Source.FHeight), FWidth(Source.FWidth), Disabled(Source.Disabled),
      Readonly(Source.Readonly), BkColor(Source.BkColor), ShowIt(Source.ShowIt), WindowState(Source.WindowState),
      FKind(Source.FKind), FWindowed(Source.FWindowed) {
    // The copy stands at the same place of its section's text, where the section looks for it.
    StartCurs = Source.StartCurs;
}

TFormControlObjBase::~TFormControlObjBase() {
    // The reserved tab place is released before the control leaves the document's lists.
    htmlwindows::FreeTabPlace(FTabPlace);
    // The document's lists never keep a control that is gone.
    if (FDocument) {
        if (FDocument->FormControlList) FDocument->FormControlList->Remove(this);
        if (FDocument->TabOrderList) FDocument->TabOrderList->Remove(this);
    }
}

void TFormControlObjBase::ReadTag(TAttributeList* L) {
    if (FDocument) {
        if (!FDocument->FCurrentForm) {
            // A control outside any form belongs to an automatic one.
            std::unique_ptr<ThtmlFormBase> form = FDocument->ObjectFactory().CreateForm(FDocument, nullptr);
            // The factory may return null, and a plain base form is used then. AddForm takes
            // ownership and returns the pointer that becomes the current form, so later controls
            // join the same automatic form.
            if (!form) form = std::make_unique<ThtmlFormBase>(FDocument);
            FDocument->FCurrentForm = FDocument->AddForm(std::move(form));
        }
        if (FDocument->FormControlList) FDocument->FormControlList->Add(this);
        MyForm = FDocument->FCurrentForm;
    }
    for (int i = 0; L && i < L->Count(); ++i) {
        const TAttribute* a = L->GetAttribute(i);
        switch (a->Which) {
        // Any value other than "no" (in any case) or "0" disables the control, an empty value
        // included.
        case DisabledSy: Disabled = !(lower(a->Name) == u"no" || a->Name == u"0"); break;
        case IDSy: FID = a->Name; break;
        case NameSy: FName = a->Name; break;
        case OnBlurSy: OnBlurMessage = a->Name; break;
        case OnChangeSy: OnChangeMessage = a->Name; break;
        case OnClickSy: OnClickMessage = a->Name; break;
        case OnFocusSy: OnFocusMessage = a->Name; break;
        case ReadonlySy: Readonly = true; break;
        case TabIndexSy:
            // A tab index of 0 or less is not entered in the document's tab order.
            if (a->Value > 0 && FDocument && FDocument->TabOrderList) FDocument->TabOrderList->Add(a->Value, this);
            break;
        case TitleSy: FTitle = a->Name; break;
        case ValueSy: SetValue(a->Name); break;
        default: break;
        }
    }
    // Bottom alignment is the default, set after the attributes have been read.
    VertAlign = aBottom;
    if (MyForm) MyForm->InsertControl(this);
}

void TFormControlObjBase::ReserveWindow(int32_t Width, int32_t Height) {
    FWindowed = true;
    WindowState.Width = std::max(Width, 0);
    WindowState.Height = std::max(Height, 0);
    // The tab place is reserved only on the first call; a later call changes only the size.
    if (!FTabPlace) FTabPlace = htmlwindows::ReserveTabPlace(PaintPanel(), this);
}

TWinControl* TFormControlObjBase::GetTheControl() {
    if (TWinControl* made = MadeWindow()) return made;
    // A copy, a control without a window, and a call made from inside MakeWindow all get null, so
    // there is never a second window.
    if (!FWindowed || IsCopy() || FMakingWindow) return nullptr;
    FMakingWindow = true;
    // Done clears FMakingWindow on every way out of this function, so a failed MakeWindow can be
    // tried again by a later call.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FMakingWindow};
    TWinControl* window = MakeWindow();
    if (!window) return nullptr;
    // The window takes over the reserved place, which keeps its position in the tab order.
    htmlwindows::FillTabPlace(FTabPlace, window);
    const TFormWindowState& w = WindowState;
    // The stored state is applied after MakeWindow, so it overrides whatever place, size and
    // visibility the typed control gave the window.
    htmlwindows::TakeState(window, w.Left, w.Top, w.Width, w.Height, w.Visible, w.TabStop);
    // Polished at once: Qt's one queue of posted events never holds a request for it.
    htmlwindows::PolishNow(window);
    return window;
}

void TFormControlObjBase::SetWindowBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    WindowState.Left = Left;
    WindowState.Top = Top;
    // Sizes are clamped at 0; Left and Top are taken as they are.
    WindowState.Width = std::max(Width, 0);
    WindowState.Height = std::max(Height, 0);
    if (TWinControl* control = MadeWindow())
        htmlwindows::SetBounds(control, Left, Top, WindowState.Width, WindowState.Height);
}

void TFormControlObjBase::PrepareControl(TWinControl* Control) {
    if (!Control) return;
    htmlwindows::TFormWindowEvents events;
    events.Enter = [this](TObject* Sender) { EnterEvent(Sender); };
    events.Exit = [this](TObject* Sender) { ExitEvent(Sender); };
    events.MouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) {
        HandleMouseMove(Sender, Shift, X, Y);
    };
    htmlwindows::PlaceHidden(Control, PaintPanel(), OffScreenLeft, !Disabled, std::move(events));
}

TWinControl* TFormControlObjBase::PaintPanel() const { return FDocument ? FDocument->PPanel : nullptr; }

int32_t TFormControlObjBase::GetClientHeight() const { return WindowState.Height; }

int32_t TFormControlObjBase::GetClientWidth() const { return WindowState.Width; }

void TFormControlObjBase::SetClientHeight(int32_t Value) {
    if (!FWindowed) return;
    WindowState.Height = std::max(Value, 0);
    // A print copy records the height but does not resize the window it shares.
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::SetHeight(control, Value);
}

void TFormControlObjBase::SetClientWidth(int32_t Value) {
    if (!FWindowed) return;
    WindowState.Width = std::max(Value, 0);
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::SetWidth(control, Value);
}

void TFormControlObjBase::DrawLogicInline(TCanvas*, TFontObj*, int32_t AvailableWidth, int32_t) {
    if (!PercentWidth) return;
    // For example, FWidth 50 with AvailableWidth 301 and spaces of 4 each gives a share of 151 and
    // a room of 293, so the width is 151. With AvailableWidth 15, the share is 8 and the room 7,
    // so the width becomes the minimum of 10.
    const int32_t share = mulDiv(FWidth, AvailableWidth, 100);
    const int32_t room =
        int32_t(std::clamp<int64_t>(int64_t(AvailableWidth) - HSpaceL - HSpaceR, INT32_MIN, INT32_MAX));
    SetClientWidth(std::max(10, std::min(share, room)));
}

void TFormControlObjBase::DrawInline(TCanvas* Canvas, int32_t X, int32_t Y, int32_t, TFontObj*) {
    DrawInline1(Canvas, X, Y);
}

int32_t TFormControlObjBase::GetLeft() { return FWindowed ? WindowState.Left : 0; }

int32_t TFormControlObjBase::GetTop() { return FWindowed ? WindowState.Top : 0; }

int32_t TFormControlObjBase::GetTabOrder() {
    if (TWinControl* control = MadeWindow()) return htmlwindows::TabOrder(control);
    // The result is -1 when there is neither a made window nor a reserved tab place.
    return FTabPlace ? htmlwindows::TabOrder(FTabPlace) : -1;
}

bool TFormControlObjBase::GetTabStop() {
    // A made window may have changed it (a radio button checked or clicked).
    if (TWinControl* control = MadeWindow()) return htmlwindows::TabStop(control);
    // A control without a window never reports a tab stop.
    return FWindowed && WindowState.TabStop;
}

bool TFormControlObjBase::GetHidden() { return false; }
void TFormControlObjBase::NotifyIfChanged() {}
void TFormControlObjBase::RememberEnterState() {}

void TFormControlObjBase::SetLeft(int32_t Value) {
    if (!FWindowed) return;
    WindowState.Left = Value;
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::SetLeft(control, Value);
}

void TFormControlObjBase::SetTop(int32_t Value) {
    if (!FWindowed) return;
    WindowState.Top = Value;
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::SetTop(control, Value);
}

void TFormControlObjBase::SetTabOrder(int32_t Value) {
    if (TWinControl* control = MadeWindow()) htmlwindows::SetTabOrder(control, Value);
    else if (FTabPlace) htmlwindows::SetTabOrder(FTabPlace, Value);
}

void TFormControlObjBase::SetTabStop(bool Value) {
    if (!FWindowed) return;
    WindowState.TabStop = Value;
    if (TWinControl* control = MadeWindow()) htmlwindows::SetTabStop(control, Value);
}

bool TFormControlObjBase::GetSubmission(int, std::u16string& S) {
    S.clear();
    return false;
}

void TFormControlObjBase::DrawInline1(TCanvas*, int32_t X, int32_t Y) {
    // A print copy paints a picture instead (each control its own).
    if (IsCopy() || !FWindowed) return;
    // On screen now: the window is needed.
    WindowState.Left = X;
    WindowState.Top = Y;
    WindowState.Visible = true;
    // This is where the first drawing makes the window, if it is not made yet.
    if (TWinControl* control = GetTheControl()) htmlwindows::ShowAt(control, X, Y);
}

void TFormControlObjBase::Hide() {
    if (!FWindowed) return;
    WindowState.Visible = false;
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::Hide(control);
}

void TFormControlObjBase::ProcessProperties(TProperties* Prop) {
    if (!Prop) return;
    ThtVMarginArray values;
    Prop->GetVMarginArray(values);
    ThtMarginArray pixels;
    ConvertObjectMargins(values, 100, Prop->EmSize(), Prop->ExSize(), pixels);
    const ThtVariant& width = values[piWidth];
    // The width counts as a percentage only when its specified value is a string containing '%'.
    PercentWidth = VarIsStr(width) && VarStr(width).find(u'%') != std::u16string::npos;

    // The vertical spaces fall back to 1 when not given, while the horizontal ones keep their
    // earlier values.
    VSpaceT = VSpaceB = 1;
    // Values marked as absent or auto leave the earlier settings as they are.
    auto given = [](int32_t V) { return V != NoValueSentinel && V != AutoSentinel; };
    if (given(pixels[MarginLeft])) HSpaceL = pixels[MarginLeft];
    if (given(pixels[MarginRight])) HSpaceR = pixels[MarginRight];
    if (given(pixels[MarginTop])) VSpaceT = pixels[MarginTop];
    if (given(pixels[MarginBottom])) VSpaceB = pixels[MarginBottom];

    if (Prop->HasBorderStyle()) {
        // Border widths are added to the spaces around the control; the top and bottom widths are
        // also kept apart in BordT and BordB.
        HSpaceL += pixels[BorderLeftWidth];
        HSpaceR += pixels[BorderRightWidth];
        BordT = pixels[BorderTopWidth];
        BordB = pixels[BorderBottomWidth];
        VSpaceT += BordT;
        VSpaceB += BordB;
    }

    const int32_t w = pixels[piWidth];
    if (given(w) && w > 0) {
        // Over 100 percent, the percent flag is cleared and FWidth keeps its earlier value.
        if (!PercentWidth) FWidth = w;
        else if (w <= 100) FWidth = w;
        else PercentWidth = false;  // more than the whole room: the width stays unset
    }
    const int32_t h = pixels[piHeight];
    // FHeight excludes the top and bottom borders: a height of 30 with borders of 2 each gives 26.
    if (given(h) && h > 0) FHeight = h - BordT - BordB;

    ThtAlignmentStyle align = aNone;
    if (Prop->GetVertAlign(align)) VertAlign = align;
    ThtAlignmentStyle side = aNone;
    // Only a float to the left or right takes effect, and a floating control drops its vertical
    // alignment.
    if (Prop->GetFloat(side) && (side == aLeft || side == aRight)) {
        Floating = side;
        VertAlign = aNone;
    }
    BkColor = Prop->GetBackgroundColor();
}

void TFormControlObjBase::ResetToValue() {}
void TFormControlObjBase::SetData(int, std::u16string_view) {}
void TFormControlObjBase::SetDataInit() {}
void TFormControlObjBase::SetHeightWidth(TCanvas*) {}

void TFormControlObjBase::Show() {
    if (!FWindowed) return;
    WindowState.Visible = true;
    if (TWinControl* control = MadeWindow(); control && !IsCopy()) htmlwindows::Show(control);
}

void TFormControlObjBase::SetStyleElements(TStyleElements) {
    // The framework draws every window control in the application's style;
    // the elements only choose themed colours for printed pictures.
}

// ---- events

void TFormControlObjBase::EnterEvent(TObject*) {
    // A print copy ignores the focus; the flag, the repaint and the callbacks are all skipped.
    if (IsCopy()) return;
    Active = true;
    invalidatePanel(FDocument);
    // Tab from here finds the controls next to it.
    htmlwindows::MakeTabNeighbours(PaintPanel(), MadeWindow());
    if (!FDocument) return;
    if (FDocument->ControlEnterEvent) FDocument->ControlEnterEvent(nullptr, this);
    if (FDocument->ObjectFocus && !OnFocusMessage.empty())
        FDocument->ObjectFocus(FDocument->Sender(), this, OnFocusMessage);
    // The state on entering is remembered only when there is a change message, which pairs with
    // the NotifyIfChanged call on exit.
    if (!OnChangeMessage.empty()) RememberEnterState();
}

void TFormControlObjBase::ExitEvent(TObject*) {
    Active = false;
    // The check runs only with a change message, matching RememberEnterState on entering.
    if (!OnChangeMessage.empty()) NotifyIfChanged();
    if (FDocument && FDocument->ObjectBlur && !OnBlurMessage.empty())
        FDocument->ObjectBlur(FDocument->Sender(), this, OnBlurMessage);
    invalidatePanel(FDocument);
}

void TFormControlObjBase::FormControlClick(TObject*) {
    // The click event is sent even when OnClickMessage is empty, unlike the focus and blur events.
    if (FDocument && FDocument->ObjectClick) FDocument->ObjectClick(FDocument->Sender(), this, OnClickMessage);
}

void TFormControlObjBase::HandleMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    if (FDocument && FDocument->TheOwner) FDocument->TheOwner->ControlMouseMove(Sender, Shift, X, Y);
}

void TFormControlObjBase::DoChangeEvent() {
    if (FDocument && FDocument->ObjectChange) FDocument->ObjectChange(FDocument->Sender(), this, OnChangeMessage);
}

TImageFormControlObjBase::TImageFormControlObjBase(TCellBasic* Parent, int32_t Position, TAttributeList* L,
                                                   TProperties* Prop)
    : TFormControlObjBase(Parent, Position, L, Prop, ThtFormControlKind::Image) {}

TImageFormControlObjBase::TImageFormControlObjBase(TCellBasic* Parent, const TImageFormControlObjBase& Source)
    : TFormControlObjBase(Parent, Source) {}
