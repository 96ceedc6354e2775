#pragma once
// What the program's HTML views share: the viewers' defaults and the dialogs
// that save a view as HTML and print its pages.
#include "html/viewer/WindowViewer.h"

#include "platform/runtime/TCString.h"

class TComponent;
class TPrintDialog;
class TSaveDialog;

// The page range a view prints: all of its pages.
constexpr int kPrintFirstPage = 1, kPrintLastPage = 9999;

// Single border, Cyrillic character set, the program's page colours (the
// light page with black text, setHtmlViewerColor), 8-point Tahoma, preFont for
// preformatted text. Called before anything is loaded: a page is laid out in
// the colours the viewer has when it loads.
void setupHtmlViewer(TWindowHtmlViewer* viewer, const char* preFont = "Courier New");
// The same for a hidden viewer that prints: the paper's colours, black text on
// white, whatever style the screen has.
void setupPrintViewer(TWindowHtmlViewer* viewer, const char* preFont = "Courier New");
// The save dialog of a view: ".html" files, asking before it overwrites one,
// leaving the current folder as it was.
TSaveDialog* makeHtmlSaveDialog(TComponent* owner, const char* name);
// Asks where a view is saved as HTML: the command's title, the owner's name
// (transliterated, ".html") proposed when there is one. A name typed without
// an extension gets ".html"; ".htm" and others are kept as typed. False when
// cancelled.
bool askHtmlFileToSave(TSaveDialog* dialog, const TCString& ownerName);
// The print dialog of a view: page numbers over the whole range.
TPrintDialog* makePagePrintDialog(TComponent* owner, const char* name);
// Prints the viewer's pages the confirmed dialog chose (all when no range
// was). A job that failed (its file not written, the printer refusing it)
// is shown with its reason: false then.
bool printChosenPages(TWindowHtmlViewer* viewer, const TPrintDialog* dialog);
