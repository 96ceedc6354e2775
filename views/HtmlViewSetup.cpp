#include "views/HtmlViewSetup.h"

#include "dialogs/MessageView.h"
#include "platform/framework/Dialogs.h"
#include "views/HtmlViewerColor.h"
#include "platform/framework/Printers.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Translit.h"

namespace {
constexpr int kRussianCharset = 204;
}  // namespace

void setupHtmlViewer(TWindowHtmlViewer* v, const char* preFont) {
    v->SetBorderStyle(htSingle);
    v->SetCharSet(kRussianCharset);
    // The objects' pages are written for a light page: the page keeps its
    // colours in every style.
    setHtmlViewerColor(v);
    v->SetDefFontName("Tahoma");
    v->SetDefFontSize(8);
    v->SetDefPreFontName(preFont);
}

void setupPrintViewer(TWindowHtmlViewer* v, const char* preFont) {
    setupHtmlViewer(v, preFont);
    // Paper is white in every style; the style's text colour may be light.
    v->SetDefBackground(clWhite);
    v->SetDefFontColor(clBlack);
}

TSaveDialog* makeHtmlSaveDialog(TComponent* owner, const char* name) {
    auto* d = new TSaveDialog(owner);
    d->SetName(name);
    d->SetTitle("Сохранить в HTML");
    // Lower case: the extension added to a name is the one the filter shows.
    d->SetDefaultExt("html");
    d->SetFilter("HTML-файлы(*.html)|*.html");
    d->SetOptions(ofSet(ofOverwritePrompt) | ofSet(ofHideReadOnly) | ofSet(ofNoChangeDir) | ofSet(ofEnableSizing));
    return d;
}

bool askHtmlFileToSave(TSaveDialog* dialog, const TCString& ownerName) {
    // Translated when shown: the language may have changed since the dialog was made.
    dialog->SetTitle(zrnTranslateString("Сохранить в HTML").c_str());
    dialog->SetFilter(zrnTranslateString("HTML-файлы(*.html)|*.html").c_str());
    if (!ownerName.isEmpty()) dialog->SetFileName(uaTranslitFileName(ownerName.c_str(), ".html").c_str());
    return dialog->Execute();
}

TPrintDialog* makePagePrintDialog(TComponent* owner, const char* name) {
    auto* d = new TPrintDialog(owner);
    d->SetName(name);
    d->MinPage = kPrintFirstPage;
    d->MaxPage = kPrintLastPage;
    d->Options = poSet(poPageNums);
    return d;
}

bool printChosenPages(TWindowHtmlViewer* viewer, const TPrintDialog* dialog) {
    try {
        if (dialog->PrintRange == prPageNums) viewer->Print(dialog->FromPage, dialog->ToPage, nullptr);
        else viewer->Print(kPrintFirstPage, kPrintLastPage, nullptr);
    } catch (const EPrinter& e) {
        messageDlg(TCFString("%s!", e.what()), mtError, mbSet(mbOK));
        return false;
    }
    return true;
}
