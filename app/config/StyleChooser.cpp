/*
 * Keeps the program's visual style in the current user's registry under a path built from the
 * program's name, applies it at start and on demand, and offers one modeless chooser window that
 * lists every style the style manager knows. Each change of style goes through setStyle, which
 * asks the style manager for the style, may store the active name, and walks every open form to
 * recolour its HTML viewers. showStyleChooser creates the chooser once and keeps it in a
 * file-level pointer, which the destructor clears. Closing the chooser stores the active style and
 * frees the form.
 */
#include "app/config/StyleChooser.h"

#include <algorithm>

#include "dialogs/DialogLayout.h"
#include "components/CfgFile.h"
#include "components/FormsTranslation.h"
#include "html/viewer/WindowViewer.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/runtime/FileUtils.h"
#include "views/HtmlViewerColor.h"

namespace {
// The one chooser while it exists: set by showStyleChooser, cleared by the destructor after the
// form frees itself on close.
TSelectVSFForm* g_chooser = nullptr;
// Longest stored name, counted in UTF-8 characters, still taken as a style name; longer registry
// text falls back to the default.
constexpr size_t kStyleNameMax = 256;
// Room for the frame the window system draws outside the window, so the chooser's outer edge stays
// inside the work area.
constexpr int kWindowBorder = 8;

// Depth-first walk over a control tree: each HTML viewer is recoloured and other windowed controls
// are searched in turn, while a viewer's own children are not visited.
void recolourViewers(TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* viewer = dynamic_cast<TWindowHtmlViewer*>(c)) setHtmlViewerColor(viewer);
        else if (auto* w = dynamic_cast<TWinControl*>(c)) recolourViewers(w);
    }
}
}  // namespace

// Rebuilt on each call from the program name, so a program named X reads and writes a path ending
// in "\X.GUIStyle".
TCString styleRegistryPath() { return TCString::format("Software\\Zoren\\%s.GUIStyle", getApplName().c_str()); }

// An empty active name is never written, so a stored style is not replaced by nothing.
void storeStyle() {
    const String name = TStyleManager::ActiveStyleName();
    if (!name.empty()) writeRegPathString(styleRegistryPath().c_str(), name.c_str());
}

void setStyle(const String& name, bool store) {
    TStyleManager::TrySetStyle(name, true);
    if (store) storeStyle();
    // Without a screen object there are no forms to recolour yet.
    if (!Screen) return;
    for (int i = 0; i < Screen->FormCount(); ++i) recolourViewers(Screen->Forms(i));
}

void applyStoredStyle(const char* defaultStyle) {
    // A null default is taken as empty text.
    const char* def = defaultStyle ? defaultStyle : "";
    TCString name;
    // A failed read, or a name longer than 256 characters, falls back to the default; when that
    // default is empty, nothing is applied and the registry is left as it is.
    if (!readRegPathString(styleRegistryPath().c_str(), name, def) || Utf8Length(name.str()) > int(kStyleNameMax))
        name = def;
    if (!name.isEmpty()) setStyle(name.str(), true);
}

// ---- the chooser

IMPLEMENT_CLASS(TSelectVSFForm, TForm) {}

// Lays out a 228 by 394 client area: a top panel of three buttons and a report-style list filling
// the rest, with Установить disabled until a row is selected.
TSelectVSFForm::TSelectVSFForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("SelectVSFForm");
    SetCaption("Выбор стиля");
    SetBorderStyle(bsSizeToolWin);
    SetClientWidth(228);
    SetClientHeight(394);
    pnlButtons = placeControl<TPanel>(this, this, "pnlButtons", 0, 0, 228, 36);
    pnlButtons->SetAlign(alTop);
    pnlButtons->SetBevelOuter(bvNone);
    Button1 = placeButton(this, pnlButtons, "Button1", "Установить", 4, 6, 72, mrNone);
    Button1->SetEnabled(false);
    Button1->OnClick = [this](TObject* s) { ListView1DblClick(s); };
    Button2 = placeButton(this, pnlButtons, "Button2", "Закрыть", 78, 6, 72, mrNone);
    Button2->OnClick = [this](TObject*) { Close(); };
    Button2->SetCancel(true);  // Escape closes the chooser
    Button3 = placeButton(this, pnlButtons, "Button3", " Отменить", 152, 6, 72, mrNone);
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };

    ListView1 = placeControl<TListView>(this, this, "ListView1", 0, 36, 228, 358);
    ListView1->SetAlign(alClient);
    ListView1->SetViewStyle(vsReport);
    ListView1->SetReadOnly(true);
    ListView1->SetGridLines(true);
    ListView1->SetRowSelect(true);
    ListView1->SetHideSelection(false);
    TListColumn* column = ListView1->Columns()->Add();
    column->SetCaption("Имя стиля");
    column->SetAutoSize(true);
    ListView1->OnSelectItem = [this](TObject*, TListItem*, bool) { Button1->SetEnabled(ListView1->Selected()); };
    ListView1->OnDblClick = [this](TObject* s) { ListView1DblClick(s); };
    // The form frees itself when closed, which runs the destructor; the active style is stored
    // first, whether it came from this chooser or not.
    OnClose = [](TObject*, TCloseAction& action) {
        storeStyle();
        action = caFree;
    };

    // Translation comes before fitButtons so the widths follow the translated captions, and both
    // come before placeOverOwner so the centring uses the final size.
    translateComponentProperties(this);
    fitButtons();
    placeOverOwner();
    // The style active at open is the one Отменить returns to.
    FAtOpen = TStyleManager::ActiveStyleName();
    for (const String& name : TStyleManager::StyleNames()) ListView1->Items()->Add()->SetCaption(name);
    ListView1->SetSortType(stText);
    // Selects the active style's row; when that name is not listed there is no selection and
    // Установить stays disabled.
    selectItem(FAtOpen);
}

void TSelectVSFForm::placeOverOwner() {
    // Centred over the window it was opened from (the main window when none
    // is active), inside the screen's work area with room for the border the
    // window system draws outside the window.
    const TRect area = AvailableScreenArea();
    TCustomForm* owner = Screen ? Screen->ActiveForm() : nullptr;
    // The chooser itself being active counts as no owner, so it never centres on itself.
    if (!owner || owner == this) owner = Application ? Application->MainForm() : nullptr;
    int left = (area.Left + area.Right - Width()) / 2, top = (area.Top + area.Bottom - Height()) / 2;
    if (owner && owner->Visible()) {
        left = owner->Left() + (owner->Width() - Width()) / 2;
        top = owner->Top() + (owner->Height() - Height()) / 2;
    }
    // The left edge is kept at area.Left or more, and the right edge plus the border at area.Right
    // or less; the max keeps the range valid for a window wider than the area, which pins it to
    // the left edge. With an area of 0..1920 and width 228, left stays in 0..1684.
    SetLeft(std::clamp(left, area.Left, std::max(area.Left, area.Right - Width() - kWindowBorder)));
    SetTop(std::clamp(top, area.Top, std::max(area.Top, area.Bottom - Height() - kWindowBorder)));
}

// Lays the buttons out left to right from a 4-pixel margin with 2-pixel gaps, each at least 72
// wide, and widens the client area when they no longer fit; it never narrows it.
void TSelectVSFForm::fitButtons() {
    constexpr int kMargin = 4, kGap = 2, kMinWidth = 72;
    int left = kMargin;
    for (TButton* b : {Button1, Button2, Button3}) {
        b->SetBounds(left, b->Top(), std::max(kMinWidth, b->FitWidth()), b->Height());
        left += b->Width() + kGap;
    }
    // After the loop, left holds one gap too many: three 72-wide buttons give left = 4 + 3 × 74 =
    // 226, so the needed width is 226 − 2 + 4 = 228, the initial client width.
    if (left - kGap + kMargin > ClientWidth()) SetClientWidth(left - kGap + kMargin);
}

TSelectVSFForm::~TSelectVSFForm() {
    if (g_chooser == this) g_chooser = nullptr;
}

// Linear search by exact caption; the first match wins, and null when none matches.
TListItem* TSelectVSFForm::itemOf(const String& name) const {
    for (int i = 0; i < ListView1->Items()->Count(); ++i)
        if (ListView1->Items()->Item(i)->Caption() == name) return ListView1->Items()->Item(i);
    return nullptr;
}

void TSelectVSFForm::selectItem(const String& name) {
    TListItem* item = itemOf(name);
    ListView1->SetSelected(item);
    if (item) item->MakeVisible(false);
    Button1->SetEnabled(item != nullptr);
}

// FChosen and the selection follow only a style that actually became active; when the style
// manager refused the name, both stay as they were.
void TSelectVSFForm::applyStyle(const String& name) {
    setStyle(name, true);
    if (TStyleManager::ActiveStyleName() != name) return;
    FChosen = name;
    selectItem(name);
}

void TSelectVSFForm::ListView1DblClick(TObject*) {
    if (TListItem* item = ListView1->Selected()) applyStyle(item->Caption());
}

void TSelectVSFForm::Button3Click(TObject*) {
    // With no active style at open there is nothing to return to, and the click does nothing.
    if (!FAtOpen.empty()) applyStyle(FAtOpen);
}

void showStyleChooser() {
    if (!g_chooser) {
        EnsureApplication();
        g_chooser = new TSelectVSFForm(Application);
        g_chooser->AfterConstruction();
    }
    // The chooser is the own window of the one it was opened from, so a
    // click on that window leaves it on top (as the program's dialogs are).
    TCustomForm* over = Screen ? Screen->ActiveForm() : nullptr;
    // When the chooser is active, or nothing is, it keeps its previous popup parent; without one
    // it falls back to the main window.
    if (!over || over == g_chooser) over = g_chooser->PopupParent();
    if (!over && Application) over = Application->MainForm();
    g_chooser->SetPopupParent(over);
    g_chooser->Show();
    g_chooser->BringToFront();
}

TSelectVSFForm* styleChooser() { return g_chooser; }
