/*
 * Builds a modal view window in code: a bottom panel of answer buttons plus print and save
 * buttons, and an HTML viewer above it with a hidden twin used only for printing. The caller sets
 * the caption, then the HTML and its print copy, then the button mode. The print and save actions,
 * reached from the buttons and from the viewer's popup menu, both work on that print copy rather
 * than on the screen page. A process-wide flags word, separate from any window, can be set and
 * tested from anywhere.
 */
#include "views/KeyViewFrmEx.h"

#include <atomic>

#include "components/CAdvancedListView.h"
#include "components/CCompStorage.h"
#include "components/FormsTranslation.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Utf16.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/Translation.h"
#include "views/HtmlViewSetup.h"

namespace {
// Layout in pixels: a 41-high panel and 25-high buttons leave an 8-pixel margin above and below
// each button.
constexpr int kButtonWidth = 90, kButtonHeight = 25, kGap = 8, kPanelHeight = 41;
// Atomic, so setViewFlags and testViewFlags never race when called from different threads.
std::atomic<uint32_t> gViewFlags{0};

TButton* makeButton(TForm* form, TWinControl* parent, const char* name, const char* caption, TModalResult mr) {
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetModalResult(mr);
    // Only the vertical position is final here, (41 - 25) / 2 = 8; the left edge is set by the
    // caller or by setMode.
    b->SetBounds(0, (kPanelHeight - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
    return b;
}

}  // namespace

IMPLEMENT_CLASS(TKeyViewFormEx, TForm) {}

TKeyViewFormEx::TKeyViewFormEx(TComponent* AOwner) : TForm(AOwner) {
    SetName("KeyViewFormEx");
    SetCaption("Просмотр");
    SetPosition(poMainFormCenter);
    SetClientWidth(800);
    SetClientHeight(469);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetAlign(alBottom);
    Panel1->SetHeight(kPanelHeight);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetCaption("");

    // Button1 is present in every mode as the stop or close answer; Buttons 2 to 4 start hidden
    // and are shown by setMode.
    Button1 = makeButton(this, Panel1, "Button1", "Закрыть", mrCancel);
    Button1->SetCancel(true);
    Button2 = makeButton(this, Panel1, "Button2", "Продолжить", mrOk);
    Button2->SetDefault(true);
    Button2->SetVisible(false);
    Button3 = makeButton(this, Panel1, "Button3", "Продолжить", mrOk);
    Button3->SetVisible(false);
    Button4 = makeButton(this, Panel1, "Button4", "Выполнить", mrOk);
    Button4->SetVisible(false);

    ActionList1 = new TActionList(this);
    ActionList1->SetName("ActionList1");
    PrintAction = new TAction(this);
    PrintAction->SetName("PrintAction");
    PrintAction->SetCaption("Печатать");
    PrintAction->SetActionList(ActionList1);
    // Print and save run through actions, so the left-hand buttons and the popup menu items share
    // one caption and one handler.
    PrintAction->OnExecute = [this](TObject* s) { Button4Click(s); };
    SaveHTMLAction = new TAction(this);
    SaveHTMLAction->SetName("SaveHTMLAction");
    SaveHTMLAction->SetCaption("Сохранить в HTML");
    SaveHTMLAction->SetHint("Сохранить в HTML-файл");
    SaveHTMLAction->SetActionList(ActionList1);
    SaveHTMLAction->OnExecute = [this](TObject* s) { Button5Click(s); };

    // Button5 and Button6 sit at the left edge, and setMode never touches them; at widths 90 and
    // 130 they end at x = 236.
    Button5 = makeButton(this, Panel1, "Button5", "", mrNone);
    Button5->SetAction(PrintAction);
    Button5->SetLeft(kGap);
    Button6 = makeButton(this, Panel1, "Button6", "", mrNone);
    Button6->SetAction(SaveHTMLAction);
    Button6->SetLeft(2 * kGap + kButtonWidth);
    Button6->SetWidth(kButtonWidth + 40);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    auto addItem = [this](const char* name, TAction* action, const char* caption) {
        auto* mi = new TMenuItem(this);
        mi->SetName(name);
        if (action) mi->SetAction(action);
        else mi->SetCaption(caption);
        PopupMenu1->Items()->Add(mi);
    };
    addItem("PrintMI", PrintAction, nullptr);
    // A menu item captioned "-" is drawn as a separator line.
    addItem("N1", nullptr, "-");
    addItem("SaveMI", SaveHTMLAction, nullptr);

    pnl1 = new TPanel(this);
    pnl1->SetName("pnl1");
    pnl1->SetParent(this);
    pnl1->SetAlign(alClient);
    pnl1->SetBevelOuter(bvNone);
    pnl1->SetCaption("");

    lbl1 = new TLabel(this);
    lbl1->SetName("lbl1");
    lbl1->SetParent(pnl1);
    lbl1->SetAlign(alTop);
    lbl1->SetAlignment(taCenter);
    lbl1->SetWordWrap(true);
    lbl1->SetShowAccelChar(false);  // the caption carries an owner's name
    lbl1->Font()->SetName("Tahoma");
    lbl1->Font()->SetColor(clNavy);
    // Navy does not read on a dark style's panel: the style's text colour does.
    lbl1->SetFontFallbackColor(clWindowText);
    lbl1->Font()->SetStyle(fsSet(fsBold));
    lbl1->SetVisible(false);

    htmlView1 = new TWindowHtmlViewer(this);
    htmlView1->SetName("htmlView1");
    htmlView1->SetParent(pnl1);
    htmlView1->SetAlign(alClient);
    setupHtmlViewer(htmlView1, "Courier New");
    htmlView1->SetPopupMenu(PopupMenu1);
    htmlView1->OnKeyDown = [this](TObject* s, uint16_t& k, TShiftState sh) { htmlView1KeyDown(s, k, sh); };

    // Hidden, so printing loads the print copy without replacing what the visible viewer shows.
    htmlv33 = new TWindowHtmlViewer(this);
    htmlv33->SetName("htmlv33");
    htmlv33->SetParent(pnl1);
    setupPrintViewer(htmlv33, "Verdana");
    htmlv33->SetVisible(false);

    PrintDialog = makePagePrintDialog(this, "PrintDialog");
    SaveDialog1 = makeHtmlSaveDialog(this, "SaveDialog1");

    CompStorage = new TCCompStorage(this);
    CompStorage->SetName("CompStorage");
    CompStorage->SetRegKey("Software\\Zoren\\ZI509");
    CompStorage->SetValueName("%FORMNAME%");
    FormTranslator = new TCFormTranslator(this);
    FormTranslator->SetName("FormTranslator");
    FormTranslator->SetDefLanguageID(1);
    FormTranslator->SetPropsToChange("Caption,Hint,Items");

    // Leaves the window with only the Close button until a caller picks another mode.
    setMode(3);
}

void TKeyViewFormEx::setHtml(const char* html, const char* printCopy) {
    htmlView1->LoadFromString(TCString(html).toUtf16(), u"", HTMLType);
    // The print copy is kept as text for later printing and saving; with printCopy null it is the
    // shown HTML, and with both null it is empty.
    FPrintCopy = printCopy ? printCopy : (html ? html : "");
}

void TKeyViewFormEx::setMode(int mode) {
    struct TButtonSpec {
        TButton* button;
        const char* caption;
        TModalResult result;
    };
    std::vector<TButtonSpec> shown;
    TButton* def = nullptr;
    switch (mode) {
    case 0:
        shown = {{Button1, "Прекратить", mrCancel}, {Button2, "Выполнить", mrOk}};
        def = Button2;
        break;
    case 4:
        shown = {{Button1, "Прекратить", mrCancel}, {Button2, "Нет", mrNo}, {Button3, "Выполнить", mrOk}};
        def = Button3;
        break;
    case 5:
        shown = {{Button1, "Прекратить", mrCancel},
                 {Button2, "Все", mrAll},
                 {Button3, "Пропустить", mrNo},
                 {Button4, "Выполнить", mrOk}};
        def = Button4;
        break;
    default:
        shown = {{Button1, "Закрыть", mrCancel}};
        def = Button1;
        break;
    }
    // Everything is reset first, so a second call leaves no visible button, default flag or cancel
    // flag behind from the earlier mode.
    for (TButton* b : {Button1, Button2, Button3, Button4}) {
        b->SetVisible(false);
        b->SetDefault(false);
        b->SetCancel(false);
    }
    // Escape and the close box stop (2) in every mode.
    Button1->SetCancel(true);
    int right = Panel1->ClientWidth() - kGap;
    // Buttons are laid from the right edge leftwards in list order; with a panel 800 wide, right
    // starts at 792 and the lefts in mode 5 are 702, 604, 506 and 408, clear of the print and save
    // buttons. Right anchoring keeps them at the edge when the window is resized.
    for (const TButtonSpec& s : shown) {
        // Captions are translated on every call, since each call replaces them.
        s.button->SetCaption(zrnTranslateString(s.caption).c_str());
        s.button->SetModalResult(s.result);
        s.button->SetLeft(right - kButtonWidth);
        s.button->SetAnchors(akSet(akRight) | akSet(akTop));
        s.button->SetVisible(true);
        right -= kButtonWidth + kGap;
    }
    def->SetDefault(true);
    if (def->Visible()) SetActiveControl(def);
}

void TKeyViewFormEx::showCaption(const char* text, const char* prefix, int mode) {
    // With prefix null the caption starts with a space, because the format always puts one between
    // the two parts.
    const TCString caption = TCFString("%s %s", prefix ? prefix : "", text ? text : "");
    SetCaption(caption.c_str());
    if (mode != 3) {
        // The width is set before the caption so that word wrap breaks the text against the form's
        // width; the blank lines pad the label above and below.
        lbl1->SetWidth(ClientWidth());
        lbl1->SetCaption((" \n" + caption + " \n").c_str());
        lbl1->SetVisible(true);
    }
}

bool TKeyViewFormEx::printHtml(const TCString& html, bool askDialog, int copies) {
    // Copies 0 keeps whatever count the dialog already holds; the range is reset to all pages so
    // that a range chosen for an earlier print is not reused.
    if (copies != 0) PrintDialog->Copies = copies;
    PrintDialog->PrintRange = prAllPages;
    // Without askDialog, printing starts at once and covers all pages.
    if (askDialog && !PrintDialog->Execute()) return false;
    // The hourglass cursor shows until the function returns.
    TCursorSetter hourglass;
    htmlv33->LoadFromString(html.toUtf16(), u"", HTMLType);
    return printChosenPages(htmlv33, PrintDialog);
}

bool TKeyViewFormEx::saveHtml(const TCString& html, const TCString& ownerName) {
    // Repeats until a write succeeds or the dialog is cancelled; writeBuff answers 0 on success
    // and otherwise a code that rtlTextError turns into the reason.
    for (;;) {
        if (!askHtmlFileToSave(SaveDialog1, ownerName)) return false;
        const String name = SaveDialog1->FileName();
        const int rc = writeBuff(name.c_str(), html.c_str(), html.length());
        if (rc == 0) return true;
        // A failed write is said with the system's reason, and the dialog is offered again.
        kvdShowErrorMessage(this, KR_E_WRITE, 1, zrnTranslateString("Ошибка записи в файл \"%s\": %s!").c_str(),
                            name.c_str(), rtlTextError(rc).c_str());
    }
}

// Asks the print dialog first and keeps its copy count.
void TKeyViewFormEx::Button4Click(TObject*) { printHtml(FPrintCopy, true, 0); }

// No owner name is passed, so the save dialog proposes no file name of its own.
void TKeyViewFormEx::Button5Click(TObject*) { saveHtml(FPrintCopy); }

void TKeyViewFormEx::htmlView1KeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    // Shift is tested only for the Ctrl bit, so Ctrl+Shift+Insert copies too.
    if (Key == VK_INSERT && (Shift & ssCtrl))
        if (auto* v = dynamic_cast<TWindowHtmlViewer*>(Sender)) v->CopyToClipboard();
}

int execKeyViewForm(const char* html, int mode, const char* text, const char* prefix, const char* printCopy) {
    auto* form = CreateComponent<TKeyViewFormEx>(Application);
    // The caption and the HTML are set first, and setMode comes last, so its button layout and
    // default button are what the window opens with.
    return ShowModalAndFree(form, [&] {
        form->showCaption(text, prefix, mode);
        form->setHtml(html, printCopy);
        form->setMode(mode);
    });
}

bool viewHtmlText(const char* html, bool withExecute, const char* text, const char* prefix) {
    // Mode 0 gives Execute and Stop; mode 3 gives only Close.
    const int r = execKeyViewForm(html, withExecute ? 0 : 3, text, prefix, nullptr);
    return r == mrOk || r == mrAll;
}

void setViewFlags(uint32_t flags) { gViewFlags = flags; }

// True only when every requested bit is set; an empty mask always answers true.
bool testViewFlags(uint32_t bits) { return (gViewFlags.load() & bits) == bits; }
