/*
 * Shows a grabber's log lines in a modal result window. showLogGrabber creates a TLogGrabViewForm
 * and adds each line through addLine, which colours the line with logLineColor and also appends it
 * to FJoined. It then picks the picture and the buttons from the flags and from the last line's
 * code, and calls fitText. fitText measures FJoined and the optional label to size the window, so
 * every line must be added and setLabel called before it.
 */
#include "dialogs/LogGrabView.h"

#include <algorithm>
#include <cstring>

#include "dialogs/MessageView.h"
#include "platform/runtime/ResultCodes.h"
#include "platform/runtime/Translation.h"

namespace {
constexpr int kClientWidth = 480, kClientHeight = 145;
constexpr int kTopHeight = 8, kButtonsHeight = 36, kPicWidth = 64, kRightMargin = 8;
}  // namespace

IMPLEMENT_CLASS(TLogGrabViewForm, TForm) {}

TLogGrabViewForm::TLogGrabViewForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("LogGrabViewForm");
    SetCaption(zrnTranslateString("Результат операции").str());
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);

    pnlTop = makeDialogPanel(this, "pnlTop", alTop, kTopHeight);
    pnlButtons = makeDialogPanel(this, "pnlButtons", alBottom, kButtonsHeight);
    pnlPictures = makeDialogPanel(this, "pnlPictures", alLeft, kPicWidth);
    makeDialogIcons(this, pnlPictures, {{&img1, ikQuestion}, {&img2, ikInformation}, {&img3, ikError}});

    re1 = new TLinesView(this);
    re1->SetName("re1");
    re1->SetParent(this);
    re1->SetColor(TColor(0xFFFFFC));
    // The starting size is 480 - 64 - 8 = 408 wide and 145 - 8 - 36 = 101 high; fitText sets the
    // final bounds.
    re1->SetBounds(kPicWidth, kTopHeight, kClientWidth - kPicWidth - kRightMargin,
                   kClientHeight - kTopHeight - kButtonsHeight);

    lbl2 = new TLabel(this);
    lbl2->SetName("lbl2");
    lbl2->SetParent(this);
    lbl2->SetAutoSize(false);
    lbl2->SetWordWrap(true);
    lbl2->SetVisible(false);

    btn1 = new TButton(this);
    btn1->SetName("btn1");
    btn1->SetParent(pnlButtons);
    btn1->SetCaption(zrnTranslateString("Да").str());
    btn1->SetModalResult(mrYes);
    btn1->SetDefault(true);
    btn1->SetAnchors(akSet(akTop) | akSet(akRight));

    btn2 = new TButton(this);
    btn2->SetName("btn2");
    btn2->SetParent(pnlButtons);
    btn2->SetCaption(zrnTranslateString("Нет").str());
    btn2->SetModalResult(mrCancel);
    btn2->SetCancel(true);
    btn2->SetAnchors(akSet(akTop) | akSet(akRight));
}

TColor logLineColor(const char* text, uint32_t code) {
    // A failure code outranks the text, so a failed line that starts with "Сервер" is still
    // maroon.
    if (isFailure(code)) return clMaroon;
    const TCString server = zrnTranslateString("Сервер");
    // An empty translation is skipped, since comparing zero characters would match every line.
    if (text && !server.isEmpty() && std::strncmp(text, server.c_str(), server.length()) == 0) return clNavy;
    return clBlack;
}

void TLogGrabViewForm::addLine(const char* text, uint32_t code) {
    re1->AddLine(text ? text : "", logLineColor(text, code));
    // fitText measures this joined text, one line per entry; a null text counts as an empty line.
    FJoined += text ? text : "";
    FJoined += "\n";
}

void TLogGrabViewForm::setLabel(const char* text) {
    if (text) {
        lbl2->SetCaption(text);
        lbl2->SetVisible(true);
    } else {
        lbl2->SetVisible(false);
    }
}

int TLogGrabViewForm::linesWidthFor(int clientWidth) const {
    // The lines are never narrower than 40 pixels, whatever client width is tried.
    return std::max(40, clientWidth - kPicWidth - kRightMargin);
}

void TLogGrabViewForm::fitText() {
    int labelH = 0;
    // The callback is tried with candidate client widths. It reports how far the widest line
    // overflows the text area and returns the height the window would need.
    const TSize fit = fitDialogToText(ClientWidth(), 2, [this, &labelH](int cw, int& overflow) {
        const int lw = linesWidthFor(cw);
        const int tw = re1->TextAreaWidth(lw);
        const TSize sz = MeasureWrappedText(FJoined.str(), re1->Font(), tw);
        labelH = lbl2->Visible() ? MeasureWrappedText(lbl2->Caption(), lbl2->Font(), lw).cy + 4 : 0;
        overflow = sz.cx - tw;
        return pnlTop->Height() + pnlButtons->Height() + sz.cy + re1->ExtraHeight() + labelH + 4;
    });
    const int cw = fit.cx;
    SetClientWidth(cw);
    // The height never drops below the designed 145 and never exceeds the screen's limit; lines
    // beyond that scroll.
    SetClientHeight(std::clamp(fit.cy, kClientHeight, maxDialogClientHeight()));
    const int lw = linesWidthFor(cw);
    // The lines take the height left after the panels and the label, at least 20 pixels. The label
    // sits 2 pixels below them and gets labelH without its 4 pixels of spacing.
    const int listH = ClientHeight() - pnlTop->Height() - pnlButtons->Height() - labelH;
    re1->SetBounds(kPicWidth, pnlTop->Height(), lw, std::max(20, listH));
    if (lbl2->Visible()) lbl2->SetBounds(kPicWidth, pnlTop->Height() + std::max(20, listH) + 2, lw, labelH - 4);
    // Buttons at the right of the bottom panel.
    int x = cw - 8;
    // Buttons are placed right to left and hidden ones are skipped. With a width of 480, btn2
    // starts at 397 and btn1 at 310; when btn1 is hidden, the single button sits at the right.
    for (TButton* b : {btn2, btn1}) {
        if (!b->Visible()) continue;
        b->SetBounds(x - 75, 6, 75, 25);
        x -= 75 + 12;
    }
}

int showLogGrabber(TCLogGrabber* grabber, uint32_t flags, const char* caption, const char* label) {
    // A null grabber or an empty list answers 1 without creating a window; past this check there
    // is at least one line, so the last line below exists.
    if (!grabber || grabber->lines().count() == 0) return 1;
    auto* f = new TLogGrabViewForm(dialogOwner());
    return showProgramDialog(f, [&] {
        const TCStringList& lines = grabber->lines();
        for (int i = 0; i < lines.count(); ++i) f->addLine(lines[i].c_str(), uint32_t(lines[i].object()));
        // Each line's code is carried in the string list's object slot.
        const bool lastFailed = isFailure(uint32_t(lines[lines.count() - 1].object()));
        // The question flag outranks the error flag. Otherwise the error flag or a failed last
        // line shows the error picture, and anything else shows the information picture.
        TIconImage* pic = (flags & LGV_QUESTION) ? f->img1 : ((flags & LGV_ERROR) || lastFailed) ? f->img3 : f->img2;
        pic->SetBounds(8, 0, 48, 48);
        pic->SetVisible(true);
        if (!(flags & LGV_YESNO)) {
            f->btn1->SetVisible(false);
            f->btn2->SetCaption("Ok");
            f->SetActiveControl(f->btn2);
        } else {
            f->SetActiveControl(f->btn1);
        }
        if (caption) f->SetCaption(caption);
        f->setLabel(label);
        f->fitText();
    });
}
