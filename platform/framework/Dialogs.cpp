/*
 * Builds and runs the framework's message dialog and the open and save file dialogs.
 * CreateMessageDialog lays out a form with a word-wrapped label and one button per requested flag,
 * and ShowModalAndFree shows it and frees it. File dialogs fire OnShow, then take their answer
 * either from the modal hook or from a real QFileDialog, then fire OnClose. On the hook path,
 * HookAnswerAccepted repeats the checks the real dialog would make. FileName and Files are kept in
 * step on both paths.
 */
#include "platform/framework/Dialogs.h"

#include <filesystem>

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QStyle>
#include <QLabel>

#include <algorithm>

#include "platform/framework/ExtCtrls.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtDialogRecord.h"
#include "platform/framework/StdCtrls.h"
#include "platform/runtime/Translation.h"

namespace {
// Captions are the program's source texts, shown in the interface language.
struct BtnInfo {
    const char* name;
    const char* caption;
    TModalResult result;
};
// The entries follow TMsgDlgBtn's order, so entry i belongs to bit i of a button set.
const BtnInfo kButtons[] = {{"Yes", "&Да", mrYes},
                            {"No", "&Нет", mrNo},
                            {"OK", "OK", mrOk},
                            {"Cancel", "Отмена", mrCancel},
                            {"Abort", "&Прервать", mrAbort},
                            {"Retry", "&Повторить", mrRetry},
                            {"Ignore", "&Пропустить", mrIgnore},
                            {"All", "&Все", mrAll},
                            {"NoToAll", "Н&ет для всех", mrNoToAll},
                            {"YesToAll", "Д&а для всех", mrYesToAll},
                            {"Help", "&Справка", mrNone},
                            {"Close", "&Закрыть", mrClose}};
// Indexed by TMsgDlgType, in the enum's order.
const char* kCaptions[] = {"Предупреждение", "Ошибка", "Информация", "Подтверждение", ""};
}  // namespace

TCustomForm* CreateMessageDialog(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int languageId) {
    EnsureApplication();
    auto translate = [languageId](const char* source) {
        return (languageId < 0 ? zrnTranslateString(source) : zrnTranslateStringIn(languageId, source)).str();
    };
    auto* f = new TForm(Application);
    f->SetBorderStyle(bsDialog);
    f->SetPosition(poScreenCenter);
    // A set application title only replaces the caption for mtCustom, which is what ShowMessage
    // uses.
    f->SetCaption(Application->Title().empty() || DlgType != mtCustom ? translate(kCaptions[DlgType])
                                                                      : Application->Title());
    auto* msg = new TLabel(f);
    msg->SetName("Message");
    msg->SetParent(f);
    // The text is wrapped at 400 pixels in the application font. The label gets 4 pixels of
    // padding and is never narrower than 120.
    QFontMetrics fm(QApplication::font());
    QRect tr = fm.boundingRect(QRect(0, 0, 400, 10000), Qt::TextWordWrap, toQ(Msg));
    msg->SetWordWrap(true);
    msg->SetAutoSize(false);
    msg->SetBounds(16, 16, std::max(tr.width() + 4, 120), tr.height() + 4);
    msg->SetCaption(Msg);
    // '&' is a text character in messages, not an accelerator.
    if (auto* l = static_cast<QLabel*>(msg->Handle())) l->setText(toQ(Msg));
    std::vector<TButton*> btns;
    // An empty set still gets an OK button, so the dialog can always be closed.
    if (!Buttons) Buttons = mbSet(mbOK);
    // Buttons are created in flag order, whatever order the caller lists them in.
    for (int i = 0; i < 12; ++i) {
        if (!(Buttons & (1u << i))) continue;
        auto* b = new TButton(f);
        b->SetName(kButtons[i].name);
        b->SetParent(f);
        b->SetCaption(translate(kButtons[i].caption));
        b->SetModalResult(kButtons[i].result);
        btns.push_back(b);
    }
    // Default: the first of Yes/OK; cancel: Cancel, else No, else the only button.
    for (TButton* b : btns)
        if (b->ModalResult() == mrYes || b->ModalResult() == mrOk) {
            b->SetDefault(true);
            break;
        }
    // The first match among Cancel, No and Close becomes the cancel button. A lone button is also
    // made cancel below, so Escape closes a plain OK dialog.
    for (TModalResult want : {mrCancel, mrNo, mrClose})
        if (auto it = std::find_if(btns.begin(), btns.end(), [&](TButton* b) { return b->ModalResult() == want; });
            it != btns.end()) {
            (*it)->SetCancel(true);
            break;
        }
    if (btns.size() == 1) btns[0]->SetCancel(true);
    // Worked example: two buttons give total = 2*75 + 8 = 158. With a 200-pixel label, w =
    // max(232, 190) = 232, and the row starts at x = (232 - 158) / 2 = 37.
    int bw = 75, gap = 8, total = int(btns.size()) * bw + (int(btns.size()) - 1) * gap;
    int w = std::max(msg->Width() + 32, total + 32);
    int top = msg->Top() + msg->Height() + 16;
    int x = (w - total) / 2;
    for (TButton* b : btns) {
        b->SetBounds(x, top, bw, 25);
        x += bw + gap;
    }
    f->SetClientWidth(w);
    f->SetClientHeight(top + 25 + 12);
    // Focus is given to the default button only after construction has finished.
    f->AfterConstruction();
    for (TButton* b : btns)
        if (b->Default()) f->SetActiveControl(b);
    return f;
}

int ShowModalAndFree(TCustomForm* form, const std::function<void()>& prepare, const std::function<void(int)>& collect) {
    // If ShowModal is never reached because prepare throws, the exception propagates and this
    // value is never returned.
    int r = mrCancel;
    try {
        if (prepare) prepare();
        r = form->ShowModal();
        if (collect) collect(r);
    } catch (...) {
        form->Free();
        throw;
    }
    form->Free();
    return r;
}

int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
    return ShowModalAndFree(CreateMessageDialog(Msg, DlgType, Buttons));
}

void ShowMessage(const String& Msg) { MessageDlg(Msg, mtCustom, mbSet(mbOK)); }

// ---- file dialogs

const TEnumInfo OpenOptionInfo{
    "TOpenOption",
    {"ofReadOnly",        "ofOverwritePrompt",  "ofHideReadOnly",       "ofNoChangeDir",         "ofShowHelp",
     "ofNoValidate",      "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",       "ofFileMustExist",
     "ofCreatePrompt",    "ofShareAware",       "ofNoReadOnlyReturn",   "ofNoTestFileCreate",    "ofNoNetworkButton",
     "ofNoLongNames",     "ofOldStyleDialog",   "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
     "ofDontAddToRecent", "ofForceShowHidden"}};

// Registers the published properties by name with their getters and setters. Options is read and
// written through OpenOptionInfo, whose names follow TOpenOption's bit order.
IMPLEMENT_CLASS(TCommonDialog, TComponent) {}

IMPLEMENT_CLASS(TOpenDialog, TCommonDialog) {
    r.Str("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
    r.Str("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
    r.Str("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
    r.Integer("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex);
    r.Str("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
    r.Set("Options", OpenOptionInfo, &TOpenDialog::Options, &TOpenDialog::SetOptions);
    r.Str("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

IMPLEMENT_CLASS(TSaveDialog, TOpenDialog) {}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(new TStringList) {}
TOpenDialog::~TOpenDialog() { delete FFiles; }

// "Text (*.txt)|*.txt|All|*.*" -> Qt's "Text (*.txt)", "All (*.*)": masks split
// at ';' go in parentheses after the description, unless it shows them already.
std::vector<String> QtFileFilters(const String& filter) {
    std::vector<String> out;
    QStringList parts = toQ(filter).split('|');
    // Entries are taken as description and mask pairs. A trailing description with no masks is
    // dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1].trimmed();
        // Example: "HTML|*.htm;*.html" becomes "HTML (*.htm *.html)".
        masks.replace(';', ' ');
        QString desc = parts[i].trimmed();
        // A description that already ends with "(masks)" is kept as it is, so "Text (*.txt)|*.txt"
        // does not repeat the masks.
        if (desc.endsWith("(" + masks + ")")) out.push_back(fromQ(desc));
        else out.push_back(fromQ(desc + " (" + masks + ")"));
    }
    return out;
}

static QStringList qtFilters(const String& filter) {
    QStringList out;
    for (const String& f : QtFileFilters(filter)) out << toQ(f);
    return out;
}

// The checks the real dialog makes before it lets a name through, applied
// to a name given by the modal hook: the default extension, a file that must
// exist, and the question before an existing file is overwritten.
bool TOpenDialog::HookAnswerAccepted() {
    // An empty name passes every check.
    if (FFileName.empty()) return true;
    std::filesystem::path p(FFileName);
    if (!FDefaultExt.empty() && !p.has_extension()) {
        // A leading dot on DefaultExt is dropped, so "report" with ".txt" becomes "report.txt".
        // Files is only updated when it holds exactly that one name.
        String ext = FDefaultExt[0] == '.' ? FDefaultExt.substr(1) : FDefaultExt;
        FFileName += "." + ext;
        if (FFiles->Count() == 1) FFiles->Put(0, FFileName);
        p = std::filesystem::path(FFileName);
    }
    std::error_code ec;
    // The error_code overload does not throw; when the check fails the file counts as missing.
    bool exists = std::filesystem::exists(p, ec);
    if (!FSave && (FOptions & ofSet(ofFileMustExist)) && !exists) return false;
    // Only a Yes answer accepts the overwrite; No turns the result into mrCancel in Execute.
    if (FSave && (FOptions & ofSet(ofOverwritePrompt)) && exists)
        return MessageDlg(FFileName + " already exists.\nDo you want to replace it?", mtWarning, mbYesNo) == mrYes;
    return true;
}

bool TOpenDialog::Execute() {
    EnsureApplication();
    fire(OnShow, this);
    int result = mrCancel;
    if (ModalHookActive()) {
        // Files is cleared first so that entries from an earlier run cannot count as the hook's
        // answer.
        FFiles->Clear();
        RunModalHook(this, result);
        // The hook may fill either FileName or Files; whichever one is missing is derived from the
        // other before the checks run.
        if (result == mrOk && FFiles->Count() == 0 && !FFileName.empty()) FFiles->Add(FFileName);
        if (result == mrOk && FFileName.empty() && FFiles->Count() > 0) FFileName = FFiles->Get(0);
        if (result == mrOk && !HookAnswerAccepted()) result = mrCancel;
        fire(OnClose, this);
        return result == mrOk;
    }
    const bool ok = ExecuteQtDialog();
    fire(OnClose, this);
    return ok;
}

bool TOpenDialog::ExecuteQtDialog() {
    keepQtsDialogRecordToARegularFile();
    QFileDialog dlg(Screen->ActiveForm() ? Screen->ActiveForm()->Handle() : nullptr);
    dlg.setWindowTitle(toQ(FTitle));
    dlg.setAcceptMode(FSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save dialogs accept any name. Open dialogs allow several existing files with
    // ofAllowMultiSelect, exactly one existing file with ofFileMustExist, and otherwise any name.
    dlg.setFileMode(FSave                                    ? QFileDialog::AnyFile
                    : (FOptions & ofSet(ofAllowMultiSelect)) ? QFileDialog::ExistingFiles
                    : (FOptions & ofSet(ofFileMustExist))    ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    if (!(FOptions & ofSet(ofOverwritePrompt))) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters = qtFilters(FFilter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // FilterIndex is 1-based; an index outside the list leaves Qt's own initial choice.
        if (FFilterIndex >= 1 && FFilterIndex <= filters.size()) dlg.selectNameFilter(filters[FFilterIndex - 1]);
    }
    if (!FInitialDir.empty()) dlg.setDirectory(toQ(FInitialDir));
    if (!FDefaultExt.empty()) dlg.setDefaultSuffix(toQ(FDefaultExt));
    if (!FFileName.empty()) dlg.selectFile(toQ(FFileName));
    bool ok = dlg.exec() == QDialog::Accepted;
    // On cancel, FileName, Files and FilterIndex keep their previous values.
    if (ok) {
        FFiles->Clear();
        for (const QString& f : dlg.selectedFiles()) FFiles->Add(fromQ(f));
        FFileName = FFiles->Count() ? FFiles->Get(0) : String();
        // A filter Qt does not find in the list gives indexOf -1, so FilterIndex becomes 0.
        FFilterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    }
    return ok;
}
