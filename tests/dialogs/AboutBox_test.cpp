#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/AboutBox.h"
#include "components/UrlLabel.h"
#include "platform/framework/AppStyle.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/framework/QtTestApp.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"
#include "support/ProgramLanguage.h"
#include "support/TempDir.h"
#include "support/TextContrast.h"

#include <QImage>
#include <QWidget>

namespace {

// The program folder of the test: the shipped data, so the pictures load.
class About : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApp();
        setModulePath(ZRX_SOURCE_DIR "/app/data");
    }
    void TearDown() override {
        setAboutProgramName(nullptr);
        SetModalHook(nullptr);
        setModulePath(nullptr);
    }
    TNAboutForm* make() {
        // Runs AfterConstruction before any test touches the controls; the caller owns the form
        // and releases it with Free.
        auto* f = new TNAboutForm(Application);
        f->AfterConstruction();
        return f;
    }
    // PNGs for looking at, when ZRX_TEST_SNAPSHOTS names a folder.
    static void snapshot(TControl* c, const char* name) {
        if (const char* dir = std::getenv("ZRX_TEST_SNAPSHOTS"))
            SaveControlImage(c, std::string(dir) + "/" + name + ".png");
    }
};

TEST_F(About, NoticeLineYears) {
    struct Case {
        int first, current;
        const char* line;
    } cases[] = {
        {2026, 2026, "© 2026 Зорен"},
        {2025, 2026, "© 2025, 2026 Зорен"},
        {2019, 2026, "© 2019-2026 Зорен"},
    };
    // The three cases: the same year gives one year, consecutive years are joined by a comma, and
    // years further apart give a range. Streaming c.first names the failing case.
    for (const Case& c : cases) EXPECT_EQ(aboutNoticeLine(c.first, c.current), c.line) << c.first;
}

TEST_F(About, VersionRows) {
    zrxtest::TempDir dir;
    zrxtest::writeFile(dir.file("libplain.so"), "no record here");
    // The signed file carries the version after its marker. Passing the length 41 keeps the
    // embedded NUL and the bytes after it, which a constructor reading up to the first NUL would
    // cut off.
    zrxtest::writeFile(dir.file("libsigned.so"), std::string("\x7f"
                                                             "ELF...@(#)ZRX-FILE-VERSION 3.2.1.40\0...",
                                                             41));
    // The entry with an empty name and nullptr ends the list, so "После конца" is never read, as
    // the expected rows show.
    const TAboutModule modules[] = {
        {"Модуль подписи", "libsigned.so"},        {"Модуль без версии", "libplain.so"},
        {"Отсутствующий модуль", "libmissing.so"}, {"", nullptr},
        {"После конца", "libsigned.so"},
    };
    auto* f = make();
    f->fillVersions(modules, dir.str());
    std::vector<std::pair<String, String>> rows;
    for (int i = 0; i < f->ListView1->Items()->Count(); ++i) {
        TListItem* it = f->ListView1->Items()->Item(i);
        rows.emplace_back(it->Caption(), it->SubItems()->Strings(0));
    }
    // The first row is always the program's own version. A readable file without a marker gives
    // "Нет данных!", and a missing file gives no row at all.
    const std::vector<std::pair<String, String>> expected = {
        {"Версия программы", programVersionText()},
        {"Модуль подписи", "3.2.1.40"},
        {"Модуль без версии", "Нет данных!"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(f->txt2->Caption(), std::string("v ") + programVersionText());
    f->Free();
}

TEST_F(About, CollapseExpandAndEmblem) {
    auto* f = make();
    EXPECT_FALSE(f->expanded());
    EXPECT_FALSE(f->Panel2->Visible());
    EXPECT_EQ(f->Button2->Caption(), "Версии >>");
    const int collapsed = f->ClientHeight();
    f->Button2->Click();
    EXPECT_TRUE(f->Panel2->Visible());
    EXPECT_EQ(f->Button2->Caption(), "<< Версии");
    // Expanding grows the client area by the panel's height less 15 pixels, and collapsing returns
    // it exactly to the collapsed height.
    EXPECT_EQ(f->ClientHeight(), collapsed + f->Panel2->Height() - 15);
    f->Button2->Click();
    EXPECT_EQ(f->ClientHeight(), collapsed);

    // With these arguments, 1 shows the animated img2 and hides img1, while 2 shows img1 and hides
    // img2.
    f->showEmblem(4, 1);
    EXPECT_TRUE(f->img2->Visible());
    EXPECT_FALSE(f->img1->Visible());
    EXPECT_TRUE(f->img2->Animating());
    f->showEmblem(4, 2);
    EXPECT_TRUE(f->img1->Visible());
    EXPECT_FALSE(f->img2->Visible());
    f->Free();
}

TEST_F(About, ShownModallyWithTitleAndProduct) {
    Application->SetTitle("Модуль генерации запросов");
    std::string caption, product, notice;
    int rows = 0;
    SetModalHook([&](TObject* w) -> int {
        auto* f = dynamic_cast<TNAboutForm*>(w);
        // Any other modal window is dismissed, so only the about form is inspected.
        if (!f) return mrCancel;
        caption = f->Caption();
        product = f->StaticText3->Caption();
        notice = f->txt1->Caption();
        rows = f->ListView1->Items()->Count();
        // Expanding before the snapshot puts the versions panel into the picture.
        f->setExpanded(true);
        snapshot(f, "about-box");
        return mrCancel;
    });
    showAboutBox(2015, nullptr);
    EXPECT_EQ(caption, "Информация");
    EXPECT_EQ(product, "Модуль генерации запросов системы криптографической защиты \"Зорен-X.509\"");
    EXPECT_EQ(notice.rfind("© 2015-", 0), 0u);
    // With no module list passed, only the program-version row is filled.
    EXPECT_EQ(rows, 1);
}

// The main window titles the application with its owner: the box still
// names the program, and its longest line shows whole in every language.
TEST_F(About, NamesTheProgramWithEveryLineWhole) {
    // The title carries the owner's name. The box must name the program set through
    // setAboutProgramName and never show the owner.
    Application->SetTitle("Генератор ключів, поточний власник - \"John Smith\"");
    setAboutProgramName("Модуль генерации запросов");
    for (int language : zrxtest::kProgramLanguages) {
        // Switches the program language for this loop pass only.
        zrxtest::ProgramLanguage inLanguage(language);
        SCOPED_TRACE(language);
        std::string name, product;
        bool whole = false;
        SetModalHook([&](TObject* w) -> int {
            auto* f = dynamic_cast<TNAboutForm*>(w);
            if (!f) return mrCancel;
            name = f->StaticText1->Caption();
            product = f->StaticText3->Caption();
            // Set only when the hook runs; the ASSERT below fails if the box was never shown.
            whole = true;
            TCanvas canvas;
            for (TStaticText* t : {f->StaticText1, f->StaticText3, f->txt1, f->txt2}) {
                canvas.Font()->Assign(t->Font());
                // Each caption is measured in its own font, and its right edge must fit inside the
                // client width.
                EXPECT_LE(t->Left() + canvas.TextWidth(t->Caption()), f->ClientWidth()) << t->Caption();
            }
            return mrCancel;
        });
        showAboutBox(2015, nullptr);
        ASSERT_TRUE(whole);
        EXPECT_EQ(name, tr("Модуль генерации запросов").str());
        EXPECT_EQ(product.rfind(name, 0), 0u) << product;
        EXPECT_EQ(product.find("John Smith"), std::string::npos);
    }
}

// The maker's links read on the box in every style and in each of their
// states: at rest, under the pointer, pressed, visited, and visited under the
// pointer.
TEST_F(About, LinksReadInEveryStyleAndState) {
    // The style is restored after the loop, so later tests keep the style they started with.
    const String saved = CurrentAppStyle();
    auto* f = make();
    f->Show();
    struct State {
        const char* name;
        // The states run in order, and each builds on the one before: "pressed" keeps the pointer
        // inside, the mouse-up of "visited" marks the link visited, and the last state only moves
        // the pointer back in.
        std::function<void(TUrlLabel*)> enter;
    } states[] = {
        {"at rest",
         [](TUrlLabel* l) {
             l->SetContainMouse(false);
             l->SetVisited(false);
         }},
        {"under the pointer", [](TUrlLabel* l) { l->SetContainMouse(true); }},
        {"pressed", [](TUrlLabel* l) { l->urlMouseDown(l, mbLeft, 0, 1, 1); }},
        {"visited",
         [](TUrlLabel* l) {
             l->urlMouseUp(l, mbLeft, 0, 1, 1);
             l->SetContainMouse(false);
         }},
        {"visited under the pointer", [](TUrlLabel* l) { l->SetContainMouse(true); }},
    };
    for (const String& style : AppStyleNames()) {
        ASSERT_TRUE(ApplyAppStyle(style));
        for (TUrlLabel* link : {f->urlWeb, f->urlMail}) {
            for (const State& s : states) {
                SCOPED_TRACE(style + ", " + link->Caption() + ", " + s.name);
                s.enter(link);
                // Lets the label repaint before the form is grabbed.
                Application->ProcessMessages();
                const QWidget* label = link->Handle();
                const QImage box = f->Handle()->grab().toImage();
                EXPECT_GE(zrxtest::textContrast(box, QRect(label->mapTo(f->Handle(), QPoint(0, 0)), label->size())),
                          4.5);
            }
        }
    }
    f->Free();
    ApplyAppStyle(saved);
}

}  // namespace
