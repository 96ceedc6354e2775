// The typed form controls on real pages in the real viewer: what they
// submit, how they reset and take saved data, the changes they report and
// the pictures they print.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "html/layout/HtmlNodes.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/viewer/FormControlFrames.h"
#include "html/viewer/HtmlFormControls.h"
#include "html/viewer/ViewerFixture.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/Buttons.h"
#include "platform/framework/ColorContrast.h"
#include "platform/framework/RecordingDC.h"
#include "platform/framework/ScrollBar.h"
#include "support/TextContrast.h"

namespace viewertest {
namespace {

using htmltext::fromUtf8;
using htmltext::toUtf8;

std::vector<std::string> lines(const TStringList& L) {
    std::vector<std::string> out;
    for (int i = 0; i < L.Count(); ++i) out.push_back(L.Get(i));
    return out;
}

// The style in use when made comes back when it goes.
struct AppStyleKept {
    String saved = CurrentAppStyle();
    ~AppStyleKept() {
        if (saved.empty()) ClearAppStyle();
        else ApplyAppStyle(saved);
    }
};

class FormControls : public ViewerTest {
protected:
    THtmlViewer* load(const std::u16string& Html, int W = 600, int H = 400) {
        if (!viewer) {
            viewer = new THtmlViewer(form);
            viewer->SetParent(form);
            viewer->SetBorderStyle(htNone);
            form->Show();
        }
        viewer->SetBounds(0, 0, W, H);
        viewer->LoadFromString(Html);
        return viewer;
    }
    ThtDocument* doc() const { return viewer->SectionList(); }
    ThtmlFormBase* firstForm() const { return doc()->htmlFormList.empty() ? nullptr : doc()->htmlFormList[0].get(); }
    template <class T = TFormControlObjBase> T* control(std::u16string_view Name, int Nth = 0) const {
        for (int i = 0; doc()->FormControlList && i < doc()->FormControlList->Count(); ++i) {
            TFormControlObjBase* c = doc()->FormControlList->GetItem(i);
            if (c->FName == Name && Nth-- == 0) return dynamic_cast<T*>(c);
        }
        return nullptr;
    }
    std::vector<std::string> submission() const { return lines(*firstForm()->GetFormSubmission()); }
    // How many controls of the page have their window made.
    int madeWindows() const {
        int n = 0;
        for (int i = 0; i < doc()->FormControlList->Count(); ++i)
            n += doc()->FormControlList->GetItem(i)->MadeWindow() != nullptr;
        return n;
    }
    // The panel painted as the screen would: controls drawn get their windows where they are drawn.
    void paint() {
        QCoreApplication::processEvents();
        viewer->PaintPanel()->Handle()->grab();
    }
    // The control whose window has the focus, or null.
    TFormControlObjBase* focused() const {
        for (int i = 0; i < doc()->FormControlList->Count(); ++i)
            if (TWinControl* w = doc()->FormControlList->GetItem(i)->MadeWindow(); w && w->Focused())
                return doc()->FormControlList->GetItem(i);
        return nullptr;
    }
    // A print copy of the control, in a print copy of the document.
    std::unique_ptr<TSectionBase> printCopy(TFormControlObjBase* Control) {
        if (!copyDoc) copyDoc = ThtDocument::CreateCopy(*doc());
        return Control->CreateCopy(copyDoc.get());
    }
    // Calls Check(style, programColours) in every style, on the program's
    // black-on-white page colours and on the style's own; the style in use
    // before comes back after.
    template <class F> void inEveryStyleAndPageColours(F Check) {
        const AppStyleKept kept;
        load(u"");
        const TColor styleBackground = viewer->DefBackground(), styleText = viewer->DefFontColor();
        for (const String& style : AppStyleNames())
            for (const bool programColours : {true, false}) {
                SCOPED_TRACE(style + (programColours ? ", black on white" : ", the style's colours"));
                ASSERT_TRUE(ApplyAppStyle(style));
                viewer->SetDefBackground(programColours ? TColor(0xFCFFFF) : styleBackground);
                viewer->SetDefFontColor(programColours ? clBlack : styleText);
                Check(style, programColours);
            }
    }
    THtmlViewer* viewer = nullptr;
    std::unique_ptr<ThtDocument> copyDoc;
    void TearDown() override {
        copyDoc.reset();
        ViewerTest::TearDown();
    }
};

const std::u16string EveryControl =
    uR"(<form action="/send" method="post">
<input name="t" value="abc">
<input type=PASSWORD name="p" value="pw">
<input type=hidden name="h" value="hv">
<input type=checkbox name="c1">
<input type=checkbox name="c2" checked>
<input type=checkbox name="c3" value="yes" checked>
<select name="d"><option>one<option selected value="2">two<option></select>
<select name="s" size=3><option>a<option selected>b<option>c</select>
<select name="m" multiple><option selected>x<option>y<option selected value="zz">z</select>
<textarea name="ta">line1
line2</textarea>
<input type=file name="f" value="ignored">
<input type=submit name="go" value="Go">
<select name="e"></select>
</form>)";

TEST_F(FormControls, SubmissionResetAndSavedDataOverEveryKind) {
    load(EveryControl);
    ASSERT_NE(firstForm(), nullptr);
    const std::vector<std::string> initial{
        "t=abc", "p=pw", "h=hv", "c2=on", "c3=yes", "d=2", "s=b", "m=x", "m=zz", "ta=line1\r\nline2", "f="};
    EXPECT_EQ(submission(), initial);

    // The file input: an edit that starts empty, then an unnamed button.
    auto* file = control<TEditFormControlObj>(u"f");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetText(), u"");
    int buttons = 0;
    for (int i = 0; i < doc()->FormControlList->Count(); ++i)
        if (auto* b = dynamic_cast<TButtonFormControlObj*>(doc()->FormControlList->GetItem(i));
            b && b->Which == TWhichType::Browse) {
            ++buttons;
            EXPECT_TRUE(b->FName.empty());
            EXPECT_EQ(b->MyEdit, file);
            EXPECT_EQ(b->Window()->Caption(), "Browse...");
        }
    EXPECT_EQ(buttons, 1);

    TStringList saved{"t=xyz", "P=q", "h=h2", "c1=ON", "d=one", "s=c", "m=y", "ta=new", "f=/tmp/a", "e=none"};
    firstForm()->SetFormData(saved);
    EXPECT_EQ(submission(),
              (std::vector<std::string>{"t=xyz", "p=q", "h=h2", "c1=on", "d=one", "s=c", "m=y", "ta=new", "f=/tmp/a"}));

    // Back to the page's values; a hidden field keeps what it was given.
    firstForm()->ResetControls();
    std::vector<std::string> reset = initial;
    reset[2] = "h=h2";
    EXPECT_EQ(submission(), reset);

    // The empty drop-down holds no choice and submits nothing.
    auto* empty = control<TComboFormControlObj>(u"e");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Window()->ItemIndex(), -1);
}

TEST_F(FormControls, ButtonsSubmitResetAndBrowse) {
    load(
        uR"(<form action="/a"><input name="t" value="v"><input type=submit name="go" value="Go">
<input type=submit><input type=reset><input type=button value="Plain"><input type=file name="f"></form>)");
    std::vector<std::vector<std::string>> sent;
    doc()->SubmitForm = [&](TObject*, const std::u16string& Action, const std::u16string&, const std::u16string&,
                            const std::u16string&, std::unique_ptr<TStringList> Results) {
        EXPECT_EQ(Action, u"/a");
        sent.push_back(lines(*Results));
    };
    doc()->FileBrowse = [](TObject*, TFormControlObjBase*, std::u16string& S) { S += u"/chosen.txt"; };
    std::vector<TButtonFormControlObj*> buttons;
    for (int i = 0; i < doc()->FormControlList->Count(); ++i)
        if (auto* b = dynamic_cast<TButtonFormControlObj*>(doc()->FormControlList->GetItem(i))) buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[1]->Window()->Caption(), "Submit");
    EXPECT_EQ(buttons[2]->Window()->Caption(), "Reset");
    EXPECT_EQ(buttons[3]->Which, TWhichType::Button);

    control<TEditFormControlObj>(u"t")->SetText(u"changed");
    buttons[0]->Window()->Click();
    buttons[1]->Window()->Click();
    buttons[2]->Window()->Click();  // reset
    buttons[3]->Window()->Click();  // nothing
    buttons[4]->Window()->Click();  // browse
    EXPECT_EQ(control<TEditFormControlObj>(u"t")->GetText(), u"v");
    EXPECT_EQ(control<TEditFormControlObj>(u"f")->GetText(), u"/chosen.txt");
    EXPECT_EQ(sent, (std::vector<std::vector<std::string>>{{"t=changed", "f=", "go=Go"}, {"t=changed", "f="}}));
}

TEST_F(FormControls, EditSizeAndPassword) {
    struct Case {
        std::u16string attrs;
        int32_t size;
    } cases[] = {{u"size=\"20, 5\"", 20}, {u"size=20", 20}, {u"size=abc", 15}, {u"", 15}, {u"size=\"x, 5\"", 20}};
    for (const Case& c : cases) {
        load(u"<input name=a " + c.attrs + u">");
        auto* e = control<TEditFormControlObj>(u"a");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->EditSize, c.size) << toUtf8(c.attrs);
        EXPECT_EQ(e->Window()->Width(), e->tmAveCharWidth * c.size + 23) << toUtf8(c.attrs);
    }
    load(u"<input type=PASSWORD name=p value=secret maxlength=4 placeholder=hint readonly>");
    auto* p = control<TEditFormControlObj>(u"p");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->IsPassword());
    EXPECT_EQ(p->Window()->PasswordChar(), U'*');
    EXPECT_EQ(p->Window()->MaxLength(), 4);
    EXPECT_EQ(p->Window()->TextHint(), "hint");
    EXPECT_TRUE(p->Window()->ReadOnly());
}

// Sizes follow the font: the average character width of DejaVu Sans as Qt
// measures it, and rows of text for lists and text areas.
TEST_F(FormControls, SizesFollowTheFont) {
    load(
        uR"(<style>input, select, textarea { font-family: 'DejaVu Sans'; font-size: 20px }</style>
<input name=a size=10><select name=s size=2><option>a<option>bb<option>c</select>
<select name=d><option>one<option>two</select>
<textarea name=t rows=3 cols=7></textarea>)");
    auto* e = control<TEditFormControlObj>(u"a");
    ASSERT_NE(e, nullptr);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(20);
    EXPECT_EQ(e->tmAveCharWidth, QFontMetrics(f).averageCharWidth());
    EXPECT_EQ(e->Window()->Width(), QFontMetrics(f).averageCharWidth() * 10 + 23);

    auto* l = control<TListBoxFormControlObj>(u"s");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->LBSize, 2);
    EXPECT_GE(l->Window()->ClientHeight(), 2 * QFontMetrics(f).height());
    EXPECT_EQ(l->Window()->Width(), SystemScrollBarWidth() + l->Longest + 10);
    EXPECT_NEAR(l->Longest, QFontMetrics(f).horizontalAdvance(QStringLiteral("bb")), 1);

    // A drop-down shows its widest option whole.
    auto* d = control<TComboFormControlObj>(u"d");
    ASSERT_NE(d, nullptr);
    EXPECT_GE(d->Window()->Width(), SystemScrollBarWidth() + d->Longest + 10);
    EXPECT_GE(d->Window()->Width(), d->Window()->WidthForText(d->Longest));

    auto* t = control<TTextAreaFormControlObj>(u"t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Window()->ClientHeight(), QFontMetrics(f).height() * 3 + 5);
    EXPECT_EQ(t->Window()->ClientWidth(), QFontMetrics(f).horizontalAdvance(QChar('s')) * 7 + 5);
}

// Counts and sizes at the top of the attribute range are held where lengths
// are, so that the sizes made from them add up without overflow.
TEST_F(FormControls, NumbersAtTheTopOfTheRangeAreHeld) {
    load(
        uR"(<input name=a size=2147483647 maxlength=2147483647>
<select name=s size=2147483647><option>x</select>
<textarea name=t cols=2147483647 rows=2147483647></textarea>
<iframe height=2147483647 width=2147483647></iframe><img width=2147483647 height=2147483647>)");
    auto* e = control<TEditFormControlObj>(u"a");
    auto* l = control<TListBoxFormControlObj>(u"s");
    auto* t = control<TTextAreaFormControlObj>(u"t");
    ASSERT_TRUE(e && l && t);
    EXPECT_EQ(e->EditSize, MaxLengthPixels);
    EXPECT_EQ(e->Window()->MaxLength(), 2147483647);
    EXPECT_EQ(l->LBSize, MaxLengthPixels);
    EXPECT_EQ(std::make_pair(t->Cols, t->Rows), std::make_pair(MaxLengthPixels, MaxLengthPixels));
    for (TWinControl* w : {(TWinControl*)e->Window(), (TWinControl*)l->Window(), (TWinControl*)t->Window()})
        EXPECT_GT(w->Width() + w->Height(), 0);
    EXPECT_GT(viewer->MaxVertical(), 0);
}

TEST_F(FormControls, HardWrapSubmitsTheLinesShown) {
    const std::u16string text = u"alpha beta gamma delta epsilon zeta";
    for (std::u16string wrap : {u"hard", u"soft", u"off"}) {
        load(u"<textarea name=w cols=8 wrap=" + wrap + u">" + text + u"</textarea>");
        std::string sent = submission().at(0);
        if (wrap == u"hard") {
            EXPECT_NE(sent.find("\r\n"), std::string::npos);
            sent.erase(std::remove_if(sent.begin(), sent.end(), [](char c) { return c == '\r' || c == '\n'; }),
                       sent.end());
        }
        EXPECT_EQ(sent, "w=" + toUtf8(text)) << toUtf8(wrap);
    }
}

// Changes are reported between entering and leaving, when the tag asks.
TEST_F(FormControls, ChangeEventsBetweenEnterAndExit) {
    std::u16string options;
    for (int i = 0; i < 60; ++i) options += u"<option>o" + htmltext::fromInt(i);
    load(
        u"<form><input name=t onchange=x><input type=checkbox name=c onchange=x>"
        u"<select name=m multiple onchange=x>" +
        options +
        u"</select>"
        u"<select name=d onchange=x><option>a<option>b</select>"
        u"<textarea name=a onchange=x>q</textarea><input name=quiet></form>");
    std::vector<std::u16string> changed;
    doc()->ObjectChange = [&](TObject*, TFormControlObjBase* Obj, const std::u16string& Message) {
        EXPECT_EQ(Message, u"x");
        changed.push_back(Obj->FName);
    };
    struct Step {
        std::u16string name;
        std::function<void(TFormControlObjBase*)> change;
    } steps[] = {
        {u"t", [](TFormControlObjBase* c) { static_cast<TEditFormControlObj*>(c)->SetText(u"new"); }},
        {u"c", [](TFormControlObjBase* c) { static_cast<TCheckBoxFormControlObj*>(c)->SetChecked(true); }},
        {u"m",
         [](TFormControlObjBase* c) { static_cast<TListBoxFormControlObj*>(c)->Window()->SetSelected(59, true); }},
        {u"d", [](TFormControlObjBase* c) { static_cast<TComboFormControlObj*>(c)->Window()->SetItemIndex(1); }},
        {u"a", [](TFormControlObjBase* c) { static_cast<TTextAreaFormControlObj*>(c)->SetText(u"r"); }},
        {u"quiet", [](TFormControlObjBase* c) { static_cast<TEditFormControlObj*>(c)->SetText(u"new"); }},
    };
    for (const Step& s : steps) {
        TFormControlObjBase* c = control(s.name);
        ASSERT_NE(c, nullptr) << toUtf8(s.name);
        // Entering and leaving without a change reports nothing.
        c->EnterEvent(c->GetTheControl());
        c->ExitEvent(c->GetTheControl());
        c->EnterEvent(c->GetTheControl());
        s.change(c);
        c->ExitEvent(c->GetTheControl());
    }
    EXPECT_EQ(changed, (std::vector<std::u16string>{u"t", u"c", u"m", u"d", u"a"}));
}

// Print pictures on the recording device: what a print copy draws.
TEST_F(FormControls, PrintPicturesOnTheRecordingCanvas) {
    load(
        uR"(<form><input type=password name=p value="pw5ch"><input type=checkbox name=c checked>
<select name=l size=3><option>r0<option>r1<option>r2<option>r3<option>r4</select>
<input type=submit name=go value="Go"><textarea name=a rows=2>one
two
three</textarea><select name=d><option>first<option selected>second</select></form>)");
    TDeviceCaps mono;
    mono.BitsPixel = 1;
    TRecordingDC dc(1000, 1000, mono);
    TCanvas canvas;
    canvas.SetDevice(&dc);
    auto drawCopy = [&](std::u16string_view Name) {
        dc.ClearLog();
        auto copy = printCopy(control(Name));
        static_cast<TFormControlObjBase*>(copy.get())->DrawInline1(&canvas, 10, 20);
        std::string log;
        for (const std::string& l : dc.Log()) log += l + "\n";
        return log;
    };
    copyDoc = ThtDocument::CreateCopy(*doc());
    copyDoc->PrintMonoBlack = true;

    const std::string password = drawCopy(u"p");
    EXPECT_NE(password.find("\"*****\""), std::string::npos) << password;
    EXPECT_EQ(password.find("pw5ch"), std::string::npos);

    auto* box = control<TCheckBoxFormControlObj>(u"c");
    const std::string checked = drawCopy(u"c");
    const int m = 20 + box->Window()->Height() / 2;
    EXPECT_NE(
        checked.find("=line 13," + std::to_string(m) + " 15," + std::to_string(m + 2) + " 19," + std::to_string(m - 2)),
        std::string::npos)
        << checked;

    const std::string list = drawCopy(u"l");
    for (const char* row : {"\"r0\"", "\"r1\"", "\"r2\""}) EXPECT_NE(list.find(row), std::string::npos) << list;
    for (const char* row : {"\"r3\"", "\"r4\""}) EXPECT_EQ(list.find(row), std::string::npos) << list;

    // On a monochrome device the button is drawn, with the caption of the
    // window control it shares with the page.
    const std::string button = drawCopy(u"go");
    EXPECT_NE(button.find("\"Go\""), std::string::npos) << button;

    const std::string area = drawCopy(u"a");
    EXPECT_NE(area.find("\"one\""), std::string::npos) << area;
    EXPECT_NE(area.find("\"two\""), std::string::npos) << area;
    EXPECT_EQ(area.find("\"three\""), std::string::npos) << area;

    const std::string combo = drawCopy(u"d");
    EXPECT_NE(combo.find("\"second\""), std::string::npos) << combo;
}

// Pixels dark enough to be text or a mark drawn in black, not greyed.
int darkPixels(const QImage& Image) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) n += qGray(Image.pixel(x, y)) < 0x50;
    return n;
}

// Each kind twice, enabled and disabled, in the page's black text: the
// disabled window control is disabled and draws its text and marks greyed,
// on screen and in the print picture.
TEST_F(FormControls, DisabledControlsLookDisabledOnScreenAndInPrint) {
    load(
        uR"(<form style="color:black">
<input name=t value="WWWW"><input name=t value="WWWW" disabled>
<textarea name=a rows=2>WWWW</textarea><textarea name=a rows=2 disabled>WWWW</textarea>
<select name=d><option>WWWW</select><select name=d disabled><option>WWWW</select>
<select name=l size=2><option>WWWW<option selected>x</select>
<select name=l size=2 disabled><option>WWWW<option selected>x</select>
<input type=submit name=go value="WWWW"><input type=submit name=go value="WWWW" disabled>
<input type=checkbox name=c checked><input type=checkbox name=c checked disabled>
<input type=radio name=r checked><input type=radio name=r2 checked disabled>
</form>)");
    viewer->PaintPanel()->Handle()->grab();
    struct Pair {
        std::u16string enabled, disabled;
        int disabledNth;
        bool printsText;
    };
    const std::vector<Pair> pairs{{u"t", u"t", 1, true},  {u"a", u"a", 1, true},    {u"d", u"d", 1, true},
                                  {u"l", u"l", 1, true},  {u"go", u"go", 1, false}, {u"c", u"c", 1, false},
                                  {u"r", u"r2", 0, false}};
    copyDoc = ThtDocument::CreateCopy(*doc());
    auto printed = [&](TFormControlObjBase* Control) {
        TBitmap page;
        page.SetSize(Control->GetTheControl()->Width() + 20, Control->GetTheControl()->Height() + 20);
        page.Canvas()->Brush()->SetColor(clWhite);
        page.Canvas()->FillRect(Rect(0, 0, page.Width(), page.Height()));
        auto copy = printCopy(Control);
        static_cast<TFormControlObjBase*>(copy.get())->DrawInline1(page.Canvas(), 10, 10);
        int n = 0;
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x) {
                const uint32_t c = uint32_t(page.Canvas()->Pixel(x, y));
                n += qGray(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)) < 0x50;
            }
        return n;
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(htmltext::toUtf8(p.disabled));
        TFormControlObjBase* on = control(p.enabled);
        TFormControlObjBase* off = control(p.disabled, p.disabledNth);
        ASSERT_TRUE(on && off && on->GetTheControl() && off->GetTheControl());
        EXPECT_FALSE(on->Disabled);
        EXPECT_TRUE(off->Disabled);
        QWidget* onWidget = on->GetTheControl()->Handle();
        QWidget* offWidget = off->GetTheControl()->Handle();
        EXPECT_TRUE(onWidget->isEnabled());
        EXPECT_FALSE(offWidget->isEnabled());
        const int onDark = darkPixels(onWidget->grab().toImage());
        const int offDark = darkPixels(offWidget->grab().toImage());
        EXPECT_GE(onDark - offDark, 3) << onDark << " dark pixels enabled, " << offDark << " disabled";
        if (!p.printsText) continue;
        const int onPrint = printed(on), offPrint = printed(off);
        EXPECT_GE(onPrint - offPrint, 10) << onPrint << " dark pixels enabled, " << offPrint << " disabled";
    }
}

// A colour device prints the button's picture, grabbed from its window.
TEST_F(FormControls, ColourPrintOfAButtonIsItsPicture) {
    load(uR"(<form><input type=submit name=go value="WWWW"></form>)");
    auto* go = control<TButtonFormControlObj>(u"go");
    ASSERT_NE(go, nullptr);
    TBitmap page;
    page.SetSize(200, 60);
    page.Canvas()->Brush()->SetColor(clFuchsia);
    page.Canvas()->FillRect(Rect(0, 0, 200, 60));
    auto copy = printCopy(go);
    auto* printed = static_cast<TButtonFormControlObj*>(copy.get());
    printed->DrawInline1(page.Canvas(), 5, 5);
    ASSERT_NE(printed->PaintBitmap, nullptr);
    EXPECT_EQ(printed->PaintBitmap->Width(), go->Window()->Width());
    EXPECT_NE(page.Canvas()->Pixel(5 + go->Window()->Width() / 2, 5 + go->Window()->Height() / 2), clFuchsia);
    EXPECT_EQ(page.Canvas()->Pixel(5 + go->Window()->Width() + 3, 5), clFuchsia);
}

TEST(FormControlFrames, SunkenRaisedAndMonochrome) {
    ensureQtApp();
    TBitmap b;
    b.SetSize(20, 20);
    const TColor face = TColor(0x00FF00);
    DrawFormControlFrame(b.Canvas(), 0, 0, 20, 20, 0, face, false, false, false);
    const TColor leftTop = b.Canvas()->Pixel(0, 5), rightBottom = b.Canvas()->Pixel(18, 5);
    EXPECT_EQ(b.Canvas()->Pixel(1, 10), leftTop);  // two pixels wide
    EXPECT_EQ(b.Canvas()->Pixel(10, 10), face);
    EXPECT_EQ(b.Canvas()->Pixel(10, 17), rightBottom);
    DrawFormControlFrame(b.Canvas(), 0, 0, 20, 20, 0, face, false, false, true);
    EXPECT_EQ(b.Canvas()->Pixel(0, 5), rightBottom);  // raised: the other way round
    EXPECT_EQ(b.Canvas()->Pixel(18, 5), leftTop);
    DrawFormControlFrame(b.Canvas(), 0, 0, 20, 20, 0, face, true, false, false);
    EXPECT_NE(b.Canvas()->Pixel(10, 10), face);  // disabled: the button face

    TDeviceCaps caps;
    caps.BitsPixel = 1;
    TRecordingDC dc(100, 100, caps);
    TCanvas mono;
    mono.SetDevice(&dc);
    mono.Brush()->SetColor(clRed);
    DrawFormControlFrame(&mono, 0, 0, 20, 20, 0, face, false, true, false);
    const std::vector<std::string> fills = dc.Calls("FillRect");
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[0], "FillRect 0 0 19 19 " + std::to_string(clWhite));
    EXPECT_EQ(fills[1], "FillRect 0 0 1 19 " + std::to_string(clBlack));
    EXPECT_EQ(fills[3], "FillRect 18 1 19 19 " + std::to_string(0xC0C0C0));
    EXPECT_EQ(mono.Brush()->Color(), clRed);  // the brush is the caller's again
}

// The whole page of controls, laid out and drawn by a print copy; with
// ZRX_KEEP_PNG set to a folder the picture is saved there.
TEST_F(FormControls, EveryKindOnAPage) {
    load(EveryControl);
    const QImage img = viewer->Handle()->grab().toImage();
    if (const char* keep = std::getenv("ZRX_KEEP_PNG")) img.save(QString::fromUtf8(keep) + "/form-controls.png");
    // Every window control with a size is on the panel, within the page.
    for (int i = 0; i < doc()->FormControlList->Count(); ++i) {
        TFormControlObjBase* c = doc()->FormControlList->GetItem(i);
        TWinControl* w = c->GetTheControl();
        if (!w) continue;
        EXPECT_TRUE(w->Visible()) << toUtf8(c->FName);
        EXPECT_GE(w->Left(), 0) << toUtf8(c->FName);
        EXPECT_GT(w->Width(), 0) << toUtf8(c->FName);
    }
}

// The page's print copy laid out and drawn on a white page: the controls
// appear as pictures while the live window controls stay where they were.
// With ZRX_KEEP_PNG set to a folder the picture is saved there.
TEST_F(FormControls, PrintCopyOfThePageDrawsEveryControl) {
    load(EveryControl);
    std::vector<std::string> before;
    for (int i = 0; i < doc()->FormControlList->Count(); ++i)
        if (TWinControl* w = doc()->FormControlList->GetItem(i)->GetTheControl()) before.push_back(bounds(w));
    copyDoc = ThtDocument::CreateCopy(*doc());
    copyDoc->Printing = true;
    copyDoc->PageBottom = 400;  // one page
    TBitmap page;
    page.SetSize(600, 400);
    page.Canvas()->Brush()->SetColor(clWhite);
    page.Canvas()->FillRect(Rect(0, 0, 600, 400));
    int32_t scrollWidth = 0, curs = 0;
    copyDoc->DoLogic(page.Canvas(), 0, 600, 400, 0, scrollWidth, curs);
    copyDoc->Draw(page.Canvas(), Rect(0, 0, 600, 400), 100000, 0, 0, 0, 0);
    if (const char* keep = std::getenv("ZRX_KEEP_PNG")) page.SaveToFile(std::string(keep) + "/form-controls-print.png");
    // The text edit's picture: its face, framed, at the control's place.
    auto* t = control<TEditFormControlObj>(u"t");
    ASSERT_NE(t, nullptr);
    int drawn = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x)
            if (page.Canvas()->Pixel(x, y) != clWhite) ++drawn;
    EXPECT_GT(drawn, 2000);
    std::vector<std::string> after;
    for (int i = 0; i < doc()->FormControlList->Count(); ++i)
        if (TWinControl* w = doc()->FormControlList->GetItem(i)->GetTheControl()) after.push_back(bounds(w));
    EXPECT_EQ(after, before);
}

// Counts the polish requests Qt delivers to the widgets it is given.
class PolishRequestCounter : public QObject {
public:
    explicit PolishRequestCounter(std::set<QObject*> Widgets) : widgets(std::move(Widgets)) {}
    bool eventFilter(QObject* Receiver, QEvent* E) override {
        if (E->type() == QEvent::PolishRequest && widgets.count(Receiver)) ++count;
        return false;
    }
    std::set<QObject*> widgets;
    int count = 0;
};

// A page of thousands of controls costs each control the same: finding the
// control at a place of the line takes a few halving steps, however many
// stand before it; loading makes no window for a control that is not
// drawn (only the page's first and last tab stops get theirs); no control
// leaves Qt a request waiting in its one queue of posted events (searched
// whole whenever a widget with one goes); and a drop-down list builds its
// list window only when it drops down.
TEST_F(FormControls, ManyControlsCostEachTheSame) {
    auto page = [](int Count) {
        std::u16string html = u"<form>";
        for (int i = 0; i < Count; ++i) html += u"<select><option>x</select><input>";
        return html + u"</form>";
    };
    std::vector<int> windows;
    auto probesFor = [&](int Count) {
        const int64_t before = TObjectPositions::Probes;
        load(page(Count));
        windows.push_back(madeWindows());
        return TObjectPositions::Probes - before;
    };
    const int64_t small = probesFor(250), large = probesFor(1000);
    // Four times the controls: a little over four times the steps (a
    // search of the whole line for each would make it sixteen).
    EXPECT_GT(small, 0);
    EXPECT_LE(large, 6 * small) << small << " steps for 250 pairs, " << large << " for 1000";
    EXPECT_EQ(windows, std::vector<int>({2, 2}));

    std::set<QObject*> widgets;
    for (int i = 0; i < doc()->FormControlList->Count(); ++i) {
        QWidget* w = doc()->FormControlList->GetItem(i)->GetTheControl()->Handle();
        widgets.insert(w);
        for (QWidget* child : w->findChildren<QWidget*>()) widgets.insert(child);
        if (dynamic_cast<TComboFormControlObj*>(doc()->FormControlList->GetItem(i))) {
            EXPECT_EQ(w->findChild<QAbstractItemView*>(), nullptr);
        }
    }
    EXPECT_EQ(widgets.size(), size_t(2000));
    PolishRequestCounter counter(widgets);
    QCoreApplication::instance()->installEventFilter(&counter);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::instance()->removeEventFilter(&counter);
    EXPECT_EQ(counter.count, 0);
}

// A page's controls get their windows when they are drawn: a control below
// the window has none, keeps what is set meanwhile, and once scrolled into
// view shows its window where it is drawn, holding that.
TEST_F(FormControls, WindowsAreMadeWhenControlsAreDrawn) {
    std::u16string html = u"<form>";
    for (int i = 0; i < 300; ++i) {
        const std::u16string n = fromUtf8(std::to_string(i));
        html += u"<p><input name=t" + n + u" value=v" + n + u"> <input type=checkbox name=c" + n + u"> <select name=s" +
                n + u"><option>a<option>b</select></p>";
    }
    load(html + u"</form>", 600, 400);
    paint();
    const int onScreen = madeWindows();
    // The rows drawn, and the page's first and last tab stops.
    EXPECT_GT(onScreen, 6);
    EXPECT_LT(onScreen, 3 * 20);
    auto* edit = control<TEditFormControlObj>(u"t150");
    auto* box = control<TCheckBoxFormControlObj>(u"c150");
    auto* list = control<TComboFormControlObj>(u"s150");
    ASSERT_TRUE(edit && box && list);
    EXPECT_EQ(edit->MadeWindow(), nullptr);
    EXPECT_EQ(box->MadeWindow(), nullptr);
    const int width = edit->ClientWidth(), height = edit->ClientHeight();
    EXPECT_GT(width, 20);
    edit->SetText(u"typed");
    box->SetChecked(true);
    list->SetData(0, u"b");
    EXPECT_EQ(edit->GetText(), u"typed");

    viewer->SetVScrollBarPosition(edit->GetYPosition() - 150);
    paint();
    ASSERT_NE(edit->MadeWindow(), nullptr);
    ASSERT_NE(box->MadeWindow(), nullptr);
    ASSERT_NE(list->MadeWindow(), nullptr);
    for (TWinControl* w : {edit->MadeWindow(), box->MadeWindow(), list->MadeWindow()}) {
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(w->Parent(), viewer->PaintPanel());
        EXPECT_GE(w->Top(), 100);
        EXPECT_LT(w->Top() + w->Height(), 250);
    }
    // In a row, drawn left to right, as big as the layout had them.
    EXPECT_EQ(edit->MadeWindow()->Top(), edit->GetTop());
    EXPECT_GT(box->MadeWindow()->Left(), edit->MadeWindow()->Left() + width);
    EXPECT_GT(list->MadeWindow()->Left(), box->MadeWindow()->Left());
    EXPECT_EQ(edit->MadeWindow()->Width(), width);
    EXPECT_EQ(edit->MadeWindow()->Height(), height);
    EXPECT_EQ(edit->Window()->GetText(), "typed");
    EXPECT_TRUE(box->Window()->Checked());
    EXPECT_EQ(list->Window()->ItemIndex(), 1);
    EXPECT_EQ(list->Window()->Items()->Count(), 2);
    // Only the rows come into view were added.
    EXPECT_LT(madeWindows(), onScreen + 3 * 20);
}

// Tab and Shift+Tab walk the controls in the page's tab order, tab indexes
// first, though the windows of those ahead are not made until the walk
// comes near them.
TEST_F(FormControls, TabWalksControlsWhoseWindowsAreNotMadeYet) {
    std::u16string html = u"<form>";
    for (int i = 0; i < 60; ++i) {
        const std::u16string n = fromUtf8(std::to_string(i));
        html += u"<p style='margin-bottom:200px'><input name=e" + n + u"> <a href=x" + n + u">link</a></p>";
    }
    load(html + u"<input name=first tabindex=1><input name=dis disabled></form>", 600, 300);
    paint();
    EXPECT_EQ(control(u"e10")->MadeWindow(), nullptr);
    auto name = [&] {
        TFormControlObjBase* c = focused();
        return c ? toUtf8(c->FName) : std::string("(none)");
    };
    auto tab = [&](TShiftState Shift = 0) {
        TWinControl* from = focused() ? focused()->MadeWindow() : viewer->PaintPanel();
        SendKey(from, VK_TAB, Shift);
        QCoreApplication::processEvents();
    };
    TWinControl* start = control(u"e0")->GetTheControl();
    start->SetFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(name(), "e0");
    // Each edit is followed by its paragraph's link, then the next edit.
    for (int i = 1; i <= 12; ++i) {
        tab();
        EXPECT_EQ(name(), "(none)") << i;  // the link's tab stop
        tab();
        EXPECT_EQ(name(), "e" + std::to_string(i));
    }
    for (int i = 11; i >= 9; --i) {
        tab(ssShift);
        tab(ssShift);
        EXPECT_EQ(name(), "e" + std::to_string(i));
    }
    // The tab index puts the last control first: before e0.
    control(u"e0")->GetTheControl()->SetFocus();
    QCoreApplication::processEvents();
    tab(ssShift);
    EXPECT_EQ(name(), "first");
    tab();
    EXPECT_EQ(name(), "e0");
    // Far fewer windows than controls.
    EXPECT_LT(madeWindows(), 30);
}

// Whether a control's window is made changes nothing the page answers: the
// sizes it is laid out in, what it submits, saved data and reset, what the
// window shows once made, and its print picture.
TEST_F(FormControls, ControlsAnswerTheSameWithTheirWindowsOrWithout) {
    const std::u16string page = EveryControl +
                                uR"(<form><textarea name=w wrap=hard cols=8 rows=2>words that wrap&nbsp;here and
there</textarea><select name=n multiple size=4><option>p<option>q</select>
<input name=long style="width:40%" value="x"><select name=one size=2><option>only</select>
<input type=radio name=g value=1><input type=radio name=g value=2 checked></form>)";
    auto run = [&](bool MadeFirst) {
        load(page);
        std::vector<std::vector<std::string>> seen;
        std::vector<TFormControlObjBase*> all;
        for (int i = 0; i < doc()->FormControlList->Count(); ++i) all.push_back(doc()->FormControlList->GetItem(i));
        if (MadeFirst)
            for (TFormControlObjBase* c : all) c->GetTheControl();
        std::vector<std::string> sizes;
        for (TFormControlObjBase* c : all)
            sizes.push_back(std::to_string(c->ClientWidth()) + "x" + std::to_string(c->ClientHeight()) + "+" +
                            std::to_string(c->GetLeft()) + " tab " + std::to_string(c->GetTabOrder()) +
                            (c->GetTabStop() ? " stop" : ""));
        seen.push_back(sizes);
        auto submitted = [&] {
            std::vector<std::string> out;
            for (const auto& f : doc()->htmlFormList)
                for (const std::string& l : lines(*f->GetFormSubmission())) out.push_back(l);
            return out;
        };
        seen.push_back(submitted());
        TStringList data;
        for (const char* l : {"t=new\xC2\xA0text", "c1=on", "c3=no", "d=2", "s=c", "m=y", "m=zz",
                              "ta=one\r\ntwo\xC2\xA0"
                              "three",
                              "w=a\xC2\xA0"
                              "b c d e f g h i",
                              "n=q", "g=1", "long=wide"})
            data.Add(l);
        for (const auto& f : doc()->htmlFormList) f->SetFormData(data);
        seen.push_back(submitted());
        std::vector<std::string> pictures;
        copyDoc = ThtDocument::CreateCopy(*doc());
        for (TFormControlObjBase* c : all) {
            if (c->Hidden() || dynamic_cast<TButtonFormControlObj*>(c)) continue;
            TBitmap picture;
            picture.SetSize(c->ClientWidth() + 4, c->ClientHeight() + 4);
            picture.Canvas()->Brush()->SetColor(clWhite);
            picture.Canvas()->FillRect(Rect(0, 0, picture.Width(), picture.Height()));
            auto copy = c->CreateCopy(copyDoc.get());
            static_cast<TFormControlObjBase*>(copy.get())->DrawInline1(picture.Canvas(), 2, 2);
            std::string pixels;
            for (int y = 0; y < picture.Height(); ++y)
                for (int x = 0; x < picture.Width(); ++x) pixels += std::to_string(picture.Canvas()->Pixel(x, y)) + ",";
            pictures.push_back(pixels);
        }
        copyDoc.reset();
        seen.push_back(pictures);
        for (const auto& f : doc()->htmlFormList) f->ResetControls();
        seen.push_back(submitted());
        for (const auto& f : doc()->htmlFormList) f->SetFormData(data);
        // Made now (or already): the windows hold what the controls kept.
        for (TFormControlObjBase* c : all) c->GetTheControl();
        seen.push_back(submitted());
        std::vector<std::string> shown;
        for (TFormControlObjBase* c : all)
            if (TWinControl* w = c->MadeWindow())
                shown.push_back(std::to_string(w->Width()) + "x" + std::to_string(w->Height()) + " " + w->GetText() +
                                (w->TabStop() ? " stop" : ""));
        seen.push_back(shown);
        return seen;
    };
    const auto lazy = run(false), made = run(true);
    ASSERT_EQ(lazy.size(), made.size());
    for (size_t i = 0; i < lazy.size(); ++i) EXPECT_EQ(lazy[i], made[i]) << "step " << i;
}

// The controls that show text on a field, in the page's text colour or the
// element's own: in every style, on the program's black-on-white pages and
// on pages in the style's colours, the text reads on the field the control
// is drawn on, on screen and in its print picture; a colour that reads is
// kept. With ZRX_KEEP_PNG set to a folder the pages are saved there.
TEST_F(FormControls, TextReadsOnItsFieldInEveryStyle) {
    struct Case {
        const char16_t* name;
        int right;  // the width of a drop-down arrow or a scroll bar, left out of the field
    };
    const Case cases[] = {{u"t", 0},  {u"p", 0},    {u"f", 0},   {u"l", 0},  {u"a", 24},
                          {u"d", 24}, {u"dark", 0}, {u"own", 0}, {u"ds", 24}};
    const std::u16string page =
        uR"(<form>
<input name=t value="WWWW mmmm"><input type=password name=p value="WWWW">
<input type=file name=f><select name=l size=3><option>WWWW<option>mmmm<option>WWWW</select>
<textarea name=a rows=2>WWWW mmmm</textarea><select name=d><option>WWWW mmmm</select>
<input name=dark value="WWWW mmmm" style="background:#404040">
<input name=own value="WWWW mmmm" style="color:#C00000;background:#FFFFE0">
<select name=ds style="background:white"><option>WWWW mmmm</select>
</form>)";
    inEveryStyleAndPageColours([&](const String& style, bool programColours) {
        load(page);
        paint();
        control<TEditFormControlObj>(u"f")->SetText(u"WWWW mmmm");
        QCoreApplication::processEvents();
        if (const char* keep = std::getenv("ZRX_KEEP_PNG"))
            viewer->Handle()->grab().toImage().save(QString::fromUtf8(keep) + "/form-controls-" +
                                                    QString::fromStdString(style) + (programColours ? "-program" : "") +
                                                    ".png");
        copyDoc = ThtDocument::CreateCopy(*doc());
        for (const Case& c : cases) {
            SCOPED_TRACE(toUtf8(c.name));
            TFormControlObjBase* control = this->control(c.name);
            ASSERT_TRUE(control && control->GetTheControl());
            TWinControl* window = control->GetTheControl();
            const QImage shown = window->Handle()->grab().toImage();
            const QRect field = shown.rect().adjusted(4, 4, -4 - c.right, -4);
            EXPECT_GE(zrxtest::textContrast(shown, field), kTextContrast) << "on screen";

            TBitmap paper;
            paper.SetSize(window->Width() + 20, window->Height() + 20);
            paper.Canvas()->Brush()->SetColor(clWhite);
            paper.Canvas()->FillRect(Rect(0, 0, paper.Width(), paper.Height()));
            auto copy = printCopy(control);
            static_cast<TFormControlObjBase*>(copy.get())->DrawInline1(paper.Canvas(), 10, 10);
            const QRect printed = QRect(10, 10, window->Width(), window->Height()).adjusted(4, 4, -4 - c.right, -4);
            EXPECT_GE(zrxtest::textContrast(paper.Image(), printed), kTextContrast) << "printed";
        }
        copyDoc.reset();
        // A colour of the element's own that reads is shown as it is.
        EXPECT_EQ(control(u"own")->GetTheControl()->ShownFontColor(), TColor(0x0000C0));
    });
}

// Every kind of button (submit, reset, plain and the file input's) and a
// drop-down list, whose face is drawn as a button's, in every style: on the
// program's black-on-white pages, with an author's white or light grey text
// and with an author's own light-on-dark pair, the caption reads on the face
// as it is drawn (the style draws a shade of its button colour), on screen,
// on the page drawn off the screen as printing draws it and on a printer of
// black and white. With ZRX_KEEP_PNG set to a folder the pages are saved there.
TEST_F(FormControls, CaptionsReadOnTheFaceDrawnInEveryStyle) {
    const AppStyleKept kept;
    struct Look {
        const char* name;
        const char16_t* css;
    };
    const Look looks[] = {{"page colours", u""},
                          {"white text", u"input,select{color:white}"},
                          {"grey text", u"input,select{color:#b4b4b4}"},
                          {"light on dark", u"input,select{color:#f0f0f0;background:#222a33}"}};
    load(u"");
    viewer->SetDefBackground(TColor(0xFCFFFF));
    viewer->SetDefFontColor(clBlack);
    for (const String& style : AppStyleNames())
        for (const Look& look : looks) {
            SCOPED_TRACE(style + ", " + look.name);
            ASSERT_TRUE(ApplyAppStyle(style));
            load(u"<style>" + std::u16string(look.css) +
                 uR"(</style><form>
<p><input type=submit name=s value="WWWW mmmm">
<p><input type=reset name=r value="WWWW mmmm">
<p><input type=button name=b value="WWWW mmmm">
<p><input type=file name=f>
<p><select name=d><option>WWWW mmmm</select>
</form>)");
            paint();
            QCoreApplication::processEvents();
            const QImage screen = viewer->PaintPanel()->Handle()->grab().toImage();
            const int width = viewer->PaintPanel()->Width(), height = viewer->PaintPanel()->Height();
            std::unique_ptr<TBitmap> paper = viewer->MakeBitmap(0, width, width, height);
            ASSERT_NE(paper, nullptr);
            // A printer of black and white draws each control itself, white.
            TBitmap mono;
            mono.SetPixelFormat(pf1bit);
            mono.SetSize(width, height);
            viewer->Draw(mono.Canvas(), 0, width, width, height);
            if (const char* keep = std::getenv("ZRX_KEEP_PNG")) {
                const QString base = QString::fromUtf8(keep) + "/faces-" + QString::fromStdString(style) + "-" +
                                     QString::fromUtf8(look.name).replace(' ', '-');
                screen.save(base + ".png");
                paper->Image().save(base + "-paper.png");
                mono.Image().save(base + "-mono.png");
            }
            int faces = 0;
            for (int i = 0; i < doc()->FormControlList->Count(); ++i) {
                TFormControlObjBase* control = doc()->FormControlList->GetItem(i);
                const bool list = dynamic_cast<TComboFormControlObj*>(control);
                if (!list && !dynamic_cast<TButtonFormControlObj*>(control)) continue;
                ++faces;
                const TWinControl* window = control->GetTheControl();
                SCOPED_TRACE(window->GetText());
                // Inside the frame, and left of a list's arrow.
                const QRect face = QRect(window->Left(), window->Top(), window->Width(), window->Height())
                                       .adjusted(4, 4, list ? -24 : -4, -4);
                EXPECT_GE(zrxtest::textContrast(screen, face), kTextContrast) << "on screen";
                EXPECT_GE(zrxtest::textContrast(paper->Image(), face), kTextContrast) << "on paper";
                EXPECT_GE(zrxtest::textContrast(mono.Image(), face), kTextContrast) << "on a monochrome printer";
            }
            EXPECT_EQ(faces, 5);
        }
}

// Placeholders of an edit, a text area and a drop-down list without
// options, in every style, on the program's pages and on pages in the
// style's colours, on the style's field and on an author's dark one: the
// placeholder reads on the field it is shown on.
TEST_F(FormControls, PlaceholdersReadOnTheirFieldsInEveryStyle) {
    struct Case {
        const char16_t* name;
        int right;  // the width of a drop-down arrow or a scroll bar, left out of the field
    };
    const Case cases[] = {{u"e", 0}, {u"a", 24}, {u"s", 24}, {u"dark", 0}, {u"darkarea", 24}};
    inEveryStyleAndPageColours([&](const String&, bool) {
        load(
            uR"(<form>
<p><input name=e placeholder="WWWW mmmm"> <textarea name=a rows=2 placeholder="WWWW mmmm"></textarea>
<p><select name=s placeholder="WWWW mmmm" style="width:150px"></select>
<p><input name=dark placeholder="WWWW mmmm" style="background:#222a33">
<textarea name=darkarea rows=2 placeholder="WWWW mmmm" style="background:#222a33"></textarea>
</form>)");
        paint();
        QCoreApplication::processEvents();
        for (const Case& c : cases) {
            SCOPED_TRACE(toUtf8(c.name));
            TWinControl* window = control(c.name)->GetTheControl();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->GetText().empty());
            const QImage shown = window->Handle()->grab().toImage();
            const QRect field = shown.rect().adjusted(4, 4, -4 - c.right, -4);
            EXPECT_GE(zrxtest::textContrast(shown, field), kTextContrast);
        }
    });
}

// Radio buttons stand on the page as it is drawn around them, in every style:
// on the page's colour, a cell's and a block's background, never on a square
// of the style's button colour; on paper as well.
TEST_F(FormControls, RadioButtonsStandOnThePageDrawnUnderThem) {
    const AppStyleKept kept;
    load(u"");
    viewer->SetDefBackground(TColor(0xFCFFFF));
    viewer->SetDefFontColor(clBlack);
    for (const String& style : AppStyleNames()) {
        SCOPED_TRACE(style);
        ASSERT_TRUE(ApplyAppStyle(style));
        load(
            uR"(<form>
<p>on the page &nbsp; <input type=radio name=r checked> &nbsp; <input type=radio name=r>
<table><tr><td bgcolor="#ffe0e0">in a cell &nbsp; <input type=radio name=c> &nbsp;</td></tr></table>
<p style="background:#e0ffe0">in a block &nbsp; <input type=radio name=b> &nbsp;
</form>)");
        paint();
        QCoreApplication::processEvents();
        const QImage screen = viewer->PaintPanel()->Handle()->grab().toImage();
        const int width = viewer->PaintPanel()->Width(), height = viewer->PaintPanel()->Height();
        std::unique_ptr<TBitmap> paper = viewer->MakeBitmap(0, width, width, height);
        ASSERT_NE(paper, nullptr);
        for (const char16_t* name : {u"r", u"c", u"b"}) {
            SCOPED_TRACE(toUtf8(name));
            const TWinControl* radio = control(name)->GetTheControl();
            ASSERT_NE(radio, nullptr);
            const QRect box(radio->Left(), radio->Top(), radio->Width(), radio->Height());
            for (const QImage& page : {screen, paper->Image()}) {
                // Just beside the button, left and right, the page as drawn.
                const QRgb beside = page.pixel(box.left() - 2, box.top()) & 0xFFFFFF;
                EXPECT_EQ(page.pixel(box.right() + 2, box.top()) & 0xFFFFFF, beside);
                for (const QPoint corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
                    EXPECT_EQ(page.pixel(corner) & 0xFFFFFF, beside)
                        << (&page == &screen ? "on screen " : "on paper ") << corner.x() << "," << corner.y();
            }
        }
    }
}

// The list window built when the list first drops down shows the select's
// font, and a font set later reaches it too.
TEST_F(FormControls, DroppedDownListShowsTheSelectFont) {
    load(uR"(<form><select name=s style="font-size:30px"><option>one<option>two</select></form>)");
    auto* select = control<TComboFormControlObj>(u"s");
    ASSERT_NE(select, nullptr);
    auto* box = static_cast<TComboBox*>(select->GetTheControl());
    EXPECT_GE(QFontInfo(box->Handle()->font()).pixelSize(), 28);
    box->SetDroppedDown(true);
    auto* list = box->Handle()->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->font(), box->Handle()->font());
    box->SetDroppedDown(false);
    box->Font()->SetSize(20);
    EXPECT_EQ(list->font(), box->Handle()->font());
}

}  // namespace
}  // namespace viewertest
