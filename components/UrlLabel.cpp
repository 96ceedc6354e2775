/*
 * Shows a link in a static-text label: a click opens its text, prefixed by ServicePrefix, through
 * the shell when it is a web or mail address. With Animate on, a 100 ms timer compares the pointer
 * with the label's bounds and switches between the at-rest and under-pointer looks of
 * TUrlAnimateStyle, which picks its visited or normal pair by the label's Visited state. Pressing
 * the left button applies the click colour and releasing it marks the link visited. Every change
 * of look goes through applyFont with a fallback colour.
 */
#include "components/UrlLabel.h"

#include <cctype>

#include "platform/runtime/Log.h"
#include "platform/win/Shell.h"

namespace {
// A state's colour that does not read on the label's background gives way to
// a colour of the style: the link colour at rest, the text colour under the
// pointer and while pressed, so that the pointer's effect still shows.
constexpr TColor kAtRestFallback = clHotLight, kUnderPointerFallback = clBtnText;
}  // namespace

IMPLEMENT_CLASS(TUrlAnimateStyle, TPersistent) {
    r.Set("NormalStyle", FontStyleInfo, &TUrlAnimateStyle::NormalStyle, &TUrlAnimateStyle::SetNormalStyle);
    r.Set("MouseMoveStyle", FontStyleInfo, &TUrlAnimateStyle::MouseMoveStyle, &TUrlAnimateStyle::SetMouseMoveStyle);
    r.Set("VisitedStyle", FontStyleInfo, &TUrlAnimateStyle::VisitedStyle, &TUrlAnimateStyle::SetVisitedStyle);
    r.Set("VisitedMouseMoveStyle", FontStyleInfo, &TUrlAnimateStyle::VisitedMouseMoveStyle,
          &TUrlAnimateStyle::SetVisitedMouseMoveStyle);
    r.Integer("NormalColor", &TUrlAnimateStyle::NormalColor, &TUrlAnimateStyle::SetNormalColor);
    r.Integer("MouseMoveColor", &TUrlAnimateStyle::MouseMoveColor, &TUrlAnimateStyle::SetMouseMoveColor);
    r.Integer("VisitedColor", &TUrlAnimateStyle::VisitedColor, &TUrlAnimateStyle::SetVisitedColor);
    r.Integer("VisitedMouseMoveColor", &TUrlAnimateStyle::VisitedMouseMoveColor,
              &TUrlAnimateStyle::SetVisitedMouseMoveColor);
    r.Integer("ClickColor", &TUrlAnimateStyle::ClickColor, &TUrlAnimateStyle::SetClickColor);
}

// Without a label the defaults stay; with one, all four styles start from the label's font style
// and the normal colour from its font colour.
TUrlAnimateStyle::TUrlAnimateStyle(TUrlLabel* owner) : FLabel(owner) {
    if (!owner) return;
    const TFontStyles style = owner->Font()->Style();
    FNormalStyle = FMouseMoveStyle = FVisitedStyle = FVisitedMouseMoveStyle = style;
    FNormalColor = owner->Font()->Color();
}

// Changes the label's font at once, whether or not it is visited.
void TUrlAnimateStyle::SetNormalStyle(TFontStyles v) {
    FNormalStyle = v;
    if (FLabel) FLabel->Font()->SetStyle(v);
}

void TUrlAnimateStyle::SetNormalColor(TColor v) {
    FNormalColor = v;
    if (FLabel) FLabel->Font()->SetColor(v);
}

// Each getter below takes the visited member once the label is visited, else the normal one.
bool TUrlAnimateStyle::visited() const { return FLabel && FLabel->Visited(); }
TFontStyles TUrlAnimateStyle::GetFontStyle() const { return visited() ? FVisitedStyle : FNormalStyle; }
TColor TUrlAnimateStyle::GetColor() const { return visited() ? FVisitedColor : FNormalColor; }
TFontStyles TUrlAnimateStyle::GetMoveStyle() const { return visited() ? FVisitedMouseMoveStyle : FMouseMoveStyle; }
TColor TUrlAnimateStyle::GetMoveColor() const { return visited() ? FVisitedMouseMoveColor : FMouseMoveColor; }

IMPLEMENT_CLASS(TUrlLabel, TStaticText) {
    r.Str("ServicePrefix", &TUrlLabel::GetPrefix, &TUrlLabel::SetPrefix);
    r.Boolean("Animate", &TUrlLabel::Animate, &TUrlLabel::SetAnimate);
    r.Object<TUrlAnimateStyle>("Animation", &TUrlLabel::Animation, &TUrlLabel::SetAnimation);
}

// The default link look is navy and underlined.
TUrlLabel::TUrlLabel(TComponent* AOwner) : TStaticText(AOwner) {
    Font()->SetColor(clNavy);
    Font()->SetStyle(Font()->Style() | fsSet(fsUnderline));
    SetFontFallbackColor(kAtRestFallback);
    FAnimation = new TUrlAnimateStyle(this);
    OnClick = [this](TObject* s) { dblClick(s); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { urlMouseDown(s, b, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { urlMouseUp(s, b, sh, x, y); };
}

TUrlLabel::~TUrlLabel() {
    delTimer();
    delete FAnimation;
}

// Copies the values into the label's own style object instead of adopting v, which the caller
// keeps; null or the same object is ignored. The normal style and colour setters also restyle the
// label.
void TUrlLabel::SetAnimation(TUrlAnimateStyle* v) {
    if (!v || v == FAnimation) return;
    FAnimation->SetNormalStyle(v->NormalStyle());
    FAnimation->SetMouseMoveStyle(v->MouseMoveStyle());
    FAnimation->SetVisitedStyle(v->VisitedStyle());
    FAnimation->SetVisitedMouseMoveStyle(v->VisitedMouseMoveStyle());
    FAnimation->SetNormalColor(v->NormalColor());
    FAnimation->SetMouseMoveColor(v->MouseMoveColor());
    FAnimation->SetVisitedColor(v->VisitedColor());
    FAnimation->SetVisitedMouseMoveColor(v->VisitedMouseMoveColor());
    FAnimation->SetClickColor(v->ClickColor());
}

String TUrlLabel::linkText() const { return FServicePrefix + GetText(); }

bool TUrlLabel::isOpenableLink(const String& link) {
    String lower;
    for (char c : link.substr(0, 8)) lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

void TUrlLabel::applyFont(TFontStyles style, TColor color, TColor fallback) {
    Font()->SetStyle(style);
    Font()->SetColor(color);
    SetFontFallbackColor(fallback);
}

void TUrlLabel::dblClick(TObject*) {
    const String link = linkText();
    // A label opens web and mail addresses only: never a program, a file or
    // another scheme, whatever its text says.
    if (!isOpenableLink(link)) {
        KV_HLogFmtText(0, "Ссылка не открыта (разрешены только адреса http, https и mailto): %s", link.c_str());
        return;
    }
    if (shellOpen(link.c_str()) != 0) KV_HLogFmtText(0, "Не удалось открыть ссылку: %s", link.c_str());
    // The label turns purple after any link that passed the check, even when opening failed.
    applyFont(Font()->Style(), clPurple, kAtRestFallback);
}

void TUrlLabel::urlMouseDown(TObject*, TMouseButton Button, TShiftState, int, int) {
    // The pressed look is the current at-rest style with the click colour.
    if (FAnimate && Button == mbLeft)
        applyFont(FAnimation->GetFontStyle(), FAnimation->ClickColor(), kUnderPointerFallback);
}

void TUrlLabel::urlMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (!FAnimate || Button != mbLeft) return;
    // A release sets the visited flag, so the visited style and colour are applied.
    FVisited = true;
    applyFont(FAnimation->GetFontStyle(), FAnimation->GetColor(), kAtRestFallback);
}

void TUrlLabel::SetAnimate(bool v) {
    if (v == FAnimate) return;
    FAnimate = v;
    if (v) {
        // The timer is owned by the label and polls the pointer every 100 ms.
        FTimer = new TTimer(this);
        FTimer->SetInterval(100);
        FTimer->OnTimer = [this](TObject* s) { urlTimer(s); };
        SetCursor(crHandPoint);
    } else {
        delTimer();
        SetCursor(crDefault);
    }
}

void TUrlLabel::delTimer() {
    if (!FTimer) return;
    // Nulled after Free so a later call, such as the destructor's, does nothing.
    FTimer->Free();
    FTimer = nullptr;
}

void TUrlLabel::SetVisited(bool v) {
    FVisited = v;
    applyFont(FAnimation->GetFontStyle(), FAnimation->GetColor(), kAtRestFallback);
}

void TUrlLabel::SetContainMouse(bool v) {
    // Only a change restyles the label, so the timer's ticks do not rewrite the font each time.
    if (v == FContainMouse) return;
    FContainMouse = v;
    if (v) applyFont(FAnimation->GetMoveStyle(), FAnimation->GetMoveColor(), kUnderPointerFallback);
    else applyFont(FAnimation->GetFontStyle(), FAnimation->GetColor(), kAtRestFallback);
}

void TUrlLabel::urlTimer(TObject*) {
    const TPoint p = ScreenToClient(MouseCursorPos());
    // The bounds include Width and Height themselves: with Width 80, x = 80 counts as inside.
    SetContainMouse(p.X >= 0 && p.X <= Width() && p.Y >= 0 && p.Y <= Height());
}
