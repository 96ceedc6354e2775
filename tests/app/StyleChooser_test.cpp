#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/StyleChooser.h"
#include "app/ViewCtxForm.h"
#include "components/CfgFile.h"
#include "html/viewer/PaintPanel.h"
#include "html/viewer/WindowViewer.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/framework/QtTestApp.h"
#include "platform/framework/SysMsgBox.h"
#include "platform/runtime/FileUtils.h"
#include "support/ProgramLanguage.h"
#include "views/HtmlViewSetup.h"
#include "views/HtmlViewerColor.h"

// Qt last: its "slots" keyword would clash with the names above.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>
#include <QWindow>

#include "support/TextContrast.h"

namespace {

// Each test has a program name of its own (so its own stored style) and
// gets the look it found back.
class Styles : public ::testing::Test {
protected:
    String savedStyle;
    std::vector<std::string> boxes;

    void SetUp() override {
        ensureQtApp();
        savedStyle = TStyleManager::ActiveStyleName();
        static int n = 0;
        setModuleFileName(("StyleProgram" + std::to_string(++n) + ".exe").c_str());
        SetModalHook([this](TObject* w) -> int {
            if (auto* box = dynamic_cast<TSysMessageBox*>(w)) boxes.push_back(box->Text);
            return 1;
        });
    }
    void TearDown() override {
        if (TSelectVSFForm* f = styleChooser()) f->Free();
        SetModalHook(nullptr);
        setModuleFileName(nullptr);
        if (!savedStyle.empty()) ApplyAppStyle(savedStyle);
    }
    TCString stored() {
        TCString v;
        return readRegPathString(styleRegistryPath().c_str(), v, "<none>") ? v : TCString("<none>");
    }
};

TEST_F(Styles, StoredStyleAppliedAndStored) {
    EXPECT_EQ(styleRegistryPath(), TCString::format("Software\\Zoren\\%s.GUIStyle", getApplName().c_str()));
    EXPECT_EQ(stored(), "<none>");
    applyStoredStyle("Light Sky Blue");
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Light Sky Blue");
    EXPECT_EQ(stored(), "Light Sky Blue");

    writeRegPathString(styleRegistryPath().c_str(), "Carbon");
    applyStoredStyle("Light Sky Blue");
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Carbon");
    EXPECT_TRUE(boxes.empty());

    // An unknown name: reported, the look stays, the active style stored back.
    writeRegPathString(styleRegistryPath().c_str(), "No Such Style");
    applyStoredStyle("Light Sky Blue");
    EXPECT_EQ(boxes, std::vector<std::string>{"Стиль \"No Such Style\" не найден"});
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Carbon");
    EXPECT_EQ(stored(), "Carbon");
}

using zrxtest::textContrast;

// Windows made in one style read well in every other: the main window's
// page tabs, its tool bar's captions and the rows of a list.
TEST_F(Styles, EveryStyleGivesReadableText) {
    constexpr double kReadable = 4.5;
    ApplyAppStyle("Light Sky Blue");
    auto* main = CreateComponent<TZrXViewCtxForm>(Application);
    main->Show();
    showStyleChooser();
    TSelectVSFForm* chooser = styleChooser();
    ASSERT_NE(chooser, nullptr);
    for (const char* style : {"Carbon", "Windows", "Light Sky Blue", "Carbon"}) {
        SCOPED_TRACE(style);
        chooser->applyStyle(style);
        ASSERT_EQ(TStyleManager::ActiveStyleName(), style);
        Application->ProcessMessages();

        // Controls are measured on the window's picture, where their
        // parents' backgrounds show through.
        QWidget* window = main->Handle();
        const QImage picture = window->grab().toImage();
        auto inWindow = [window](QWidget* w, const QRect& r) { return QRect(w->mapTo(window, r.topLeft()), r.size()); };

        auto* tabs = main->pgc1->Handle()->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        // Insets keep borders and grid lines out of the measure.
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_GE(textContrast(picture, inWindow(tabs, tabs->tabRect(i).adjusted(4, 4, -4, -4))), kReadable)
                << "tab " << tabs->tabText(i).toStdString();

        int captions = 0;
        for (QToolButton* b : main->ctxFrame->tlb1->Handle()->findChildren<QToolButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->text().isEmpty()) continue;
            // The caption lies under the picture.
            const QRect caption(2, b->height() / 2, b->width() - 4, b->height() - b->height() / 2 - 2);
            EXPECT_GE(textContrast(picture, inWindow(b, caption)), kReadable)
                << "tool button " << b->text().toStdString();
            ++captions;
        }
        EXPECT_GT(captions, 0);

        auto* list = static_cast<QTreeView*>(chooser->ListView1->Handle());
        const QImage rows = list->viewport()->grab().toImage();
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            EXPECT_GE(textContrast(rows, list->visualRect(index).adjusted(2, 2, -2, -2)), kReadable)
                << "row " << index.data().toString().toStdString();
        }
    }
    main->Free();
}

// A page's text without a colour of its own reads on the page's background
// in every style: the program's fixed page colour and the style's
// information colours each come with their text colour.
TEST_F(Styles, PagesKeepTheirTextReadableInEveryStyle) {
    constexpr double kReadable = 4.5;
    for (const char* style : {"Carbon", "Windows", "Light Sky Blue"}) {
        SCOPED_TRACE(style);
        setStyle(style, false);
        for (bool programColour : {true, false}) {
            SCOPED_TRACE(programColour ? "page colour" : "style colours");
            auto* form = new TForm(Application);
            form->SetBounds(0, 0, 320, 120);
            auto* viewer = new TWindowHtmlViewer(form);
            viewer->SetParent(form);
            viewer->SetBounds(0, 0, 300, 100);
            setupHtmlViewer(viewer);
            if (programColour) setHtmlViewerColor(viewer);
            form->Show();
            viewer->LoadFromString(u"<p>Владелец ключа: Иванов Иван Иванович</p>");
            Application->ProcessMessages();
            const QImage page = viewer->PaintPanel()->Handle()->grab().toImage();
            EXPECT_GE(textContrast(page, QRect(0, 0, 290, 40)), kReadable);
            form->Free();
        }
    }
}

TEST_F(Styles, ViewersRecolouredOnEveryForm) {
    auto* form = new TForm(Application);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    auto* viewer = new TWindowHtmlViewer(form);
    viewer->SetParent(panel);
    viewer->SetDefBackground(clWhite);
    setStyle("Windows", false);
    EXPECT_EQ(viewer->DefBackground(), TColor(0xFCFFFF));
    EXPECT_EQ(stored(), "<none>");  // not stored without the switch
    form->Free();
}

// The chooser opens over the window it was opened from and closes on
// Escape, keeping the style applied.
TEST_F(Styles, ChooserOpensOverItsOwnerAndClosesOnEscape) {
    ApplyAppStyle("Light Sky Blue");
    auto* owner = new TForm(Application);
    owner->SetBounds(100, 80, 700, 500);
    owner->Show();
    Application->ProcessMessages();
    Screen->SetActiveForm(owner);
    showStyleChooser();
    TSelectVSFForm* f = styleChooser();
    ASSERT_NE(f, nullptr);
    const int centreX = owner->Left() + owner->Width() / 2, centreY = owner->Top() + owner->Height() / 2;
    EXPECT_LE(std::abs(f->Left() + f->Width() / 2 - centreX), 1);
    EXPECT_LE(std::abs(f->Top() + f->Height() / 2 - centreY), 1);
    const TRect area = AvailableScreenArea();
    EXPECT_GE(f->Left(), area.Left);
    EXPECT_GE(f->Top(), area.Top);

    f->applyStyle("Carbon");
    Application->ProcessMessages();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f->ListView1->Handle(), &escape);
    Application->ProcessMessages();
    EXPECT_EQ(styleChooser(), nullptr);
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Carbon");
    EXPECT_EQ(stored(), "Carbon");
    owner->Free();
}

// The chooser is a window of the one it was opened from, so that a click on
// that window does not bury it; a window that goes away leaves it on its own.
TEST_F(Styles, ChooserStaysAboveTheWindowItWasOpenedFrom) {
    auto* owner = new TForm(Application);
    owner->SetBounds(100, 80, 700, 500);
    owner->Show();
    Application->ProcessMessages();
    Screen->SetActiveForm(owner);
    showStyleChooser();
    TSelectVSFForm* f = styleChooser();
    ASSERT_NE(f, nullptr);
    QWindow* own = f->Handle()->windowHandle();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->transientParent(), owner->Handle()->windowHandle());
    // The owner activated again (a click on it): the chooser is still its own.
    owner->Show();
    Application->ProcessMessages();
    EXPECT_EQ(own->transientParent(), owner->Handle()->windowHandle());
    owner->Free();
    EXPECT_EQ(f->PopupParent(), nullptr);
    EXPECT_EQ(own->transientParent(), nullptr);
}

TEST_F(Styles, ChooserListsEveryStyleAndApplies) {
    ApplyAppStyle("Light Sky Blue");
    showStyleChooser();
    TSelectVSFForm* f = styleChooser();
    ASSERT_NE(f, nullptr);
    showStyleChooser();
    EXPECT_EQ(styleChooser(), f);  // one at a time
    std::vector<String> listed;
    for (int i = 0; i < f->ListView1->Items()->Count(); ++i)
        listed.push_back(f->ListView1->Items()->Item(i)->Caption());
    std::vector<String> names = TStyleManager::StyleNames();
    std::sort(names.begin(), names.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);
    ASSERT_NE(f->ListView1->Selected(), nullptr);
    EXPECT_EQ(f->ListView1->Selected()->Caption(), "Light Sky Blue");
    EXPECT_TRUE(f->Button1->Enabled());

    f->applyStyle("Carbon");
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Carbon");
    EXPECT_EQ(f->chosenStyle(), "Carbon");
    EXPECT_EQ(f->ListView1->Selected()->Caption(), "Carbon");
    EXPECT_EQ(stored(), "Carbon");

    f->applyStyle("Nothing");  // refused: nothing else changes
    EXPECT_EQ(f->chosenStyle(), "Carbon");
    EXPECT_EQ(boxes.size(), 1u);

    f->Button3->Click();  // back to the style at open
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Light Sky Blue");

    f->ListView1->SetSelected(nullptr);
    EXPECT_FALSE(f->Button1->Enabled());
    f->Button2->Click();  // closes, stores, frees
    Application->ProcessMessages();
    EXPECT_EQ(styleChooser(), nullptr);
    EXPECT_EQ(stored(), "Light Sky Blue");
}

// Each button shows its whole caption in each of the program's languages
// ("Застосувати" is wider than the others), the window holding them all.
TEST_F(Styles, ChooserButtonsFitTheirCaptionsInEveryLanguage) {
    for (int language : zrxtest::kProgramLanguages) {
        zrxtest::ProgramLanguage inLanguage(language);
        SCOPED_TRACE(language);
        showStyleChooser();
        TSelectVSFForm* f = styleChooser();
        ASSERT_NE(f, nullptr);
        TCanvas canvas;
        int right = 0;
        for (TButton* b : {f->Button1, f->Button2, f->Button3}) {
            canvas.Font()->Assign(b->Font());
            EXPECT_GE(b->Width(), canvas.TextWidth(b->Caption()) + 8) << b->Caption();
            EXPECT_GE(b->Left(), right) << b->Caption();
            right = b->Left() + b->Width();
        }
        EXPECT_LE(right, f->ClientWidth());
        if (language == ZRN_LANG_UKRAINIAN) {
            EXPECT_EQ(f->Button1->Caption(), "Застосувати");
        }
        f->Free();
    }
}

}  // namespace
