// The printer's facts before and during a job, and the one context a job
// draws through from its first page to its last: on Qt's PDF printer, on
// pages that are images, and on a printer whose contexts are recordings.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/framework/Printers.h"
#include "platform/framework/QtBridge.h"
#include "platform/framework/QtTestApp.h"
#include "platform/framework/RecordingDC.h"
#include "support/OtherUsers.h"
#include "support/PrinterFacts.h"
#include "support/RunProgram.h"
#include "support/SmallDisk.h"
#include "support/TempDir.h"

namespace {

// Pages as images of 100 pixels per inch.
class ImagePrinter : public TPrinter {
public:
    std::vector<std::unique_ptr<QImage>> pages;

protected:
    QPaintDevice* StartDevice() override {
        pages.clear();
        return newPage();
    }
    bool NextDevicePage(QPainter& p) override {
        p.end();
        return p.begin(newPage());
    }
    void FinishDevice(bool) override {}

private:
    QImage* newPage() {
        auto img = std::make_unique<QImage>(200, 300, QImage::Format_RGB32);
        img->fill(Qt::white);
        const int dpm = int(100 / 0.0254 + 0.5);
        img->setDotsPerMeterX(dpm);
        img->setDotsPerMeterY(dpm);
        pages.push_back(std::move(img));
        return pages.back().get();
    }
};

// A 600-dpi printer whose information and job contexts are recordings.
class RecordedPrinter : public TPrinter {
public:
    TRecordingDC* job = nullptr;
    static TDeviceCaps Facts() { return zrxtest::LetterPrinterAt600Dpi(); }

protected:
    QPaintDevice* StartDevice() override { return &FPage; }
    bool NextDevicePage(QPainter&) override { return true; }
    void FinishDevice(bool) override {}
    TDeviceCaps PrinterCaps() const override { return Facts(); }
    std::unique_ptr<TDeviceContext> CreateInfoContext() const override {
        return std::make_unique<TRecordingDC>(Facts().HorzRes, Facts().VertRes, Facts());
    }
    std::unique_ptr<TDeviceContext> CreateJobContext(QPainter*) override {
        auto dc = std::make_unique<TRecordingDC>(Facts().HorzRes, Facts().VertRes, Facts());
        job = dc.get();
        return dc;
    }

private:
    QImage FPage{4, 4, QImage::Format_RGB32};
};

TEST(Printer, TheCanvasMeasuresAsThePrinterBeforeAJobAsDuringIt) {
    ensureQtApp();
    zrxtest::TempDir dir;
    TPrinter p;
    p.SetPrinterIndex(-1);  // the PDF file printer
    p.SetOutputFileName(dir.file("facts.pdf"));
    TCanvas* c = p.Canvas();
    c->Font()->SetName("DejaVu Sans");
    c->Font()->SetSize(10);
    TDeviceContext* info = c->Handle();
    const int dpi = info->GetDeviceCaps(LOGPIXELSY);
    EXPECT_EQ(dpi, p.PixelsPerInchY());
    EXPECT_GT(dpi, 96);  // the printer's resolution, not the screen's
    EXPECT_GT(info->GetDeviceCaps(PHYSICALWIDTH), info->GetDeviceCaps(HORZRES));
    EXPECT_GT(info->GetDeviceCaps(PHYSICALHEIGHT), info->GetDeviceCaps(VERTRES));
    // A 10-point font is 10/72 inch high at that resolution.
    EXPECT_GE(c->TextHeight("X"), MulDiv(10, dpi, 72));
    const int width = c->TextWidth("Printer");
    const int caps[] = {LOGPIXELSX,    LOGPIXELSY,     HORZRES,         VERTRES,
                        PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY};
    std::vector<int> before;
    for (int i : caps) before.push_back(info->GetDeviceCaps(i));

    p.BeginDoc();
    TDeviceContext* page = c->Handle();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(page->GetDeviceCaps(caps[i]), before[i], 1) << "index " << caps[i];
    EXPECT_EQ(c->TextWidth("Printer"), width);
    p.EndDoc();
    EXPECT_EQ(p.Canvas()->Handle()->GetDeviceCaps(LOGPIXELSY), dpi);
}

// Root run for a user prints into the user's folders (the print dialog
// proposes the user's home): the PDF file is the user's, in a folder of
// root's it stays root's.
TEST(Printer, APdfPrintedIntoAUsersFolderIsTheUsers) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "giving files to other users needs root";
    ensureQtApp();
    zrxtest::TempDir dir;
    const zrxtest::OtherUser other;
    const uid_t user = other.uid;
    const gid_t group = other.gid;
    const std::string home = dir.file("home");
    ASSERT_TRUE(zrxtest::makeFolderOf(other, home, 0755));
    for (const std::string& folder : {home, dir.path().string()}) {
        SCOPED_TRACE(folder);
        const std::string pdf = folder + "/printed.pdf";
        TPrinter p;
        p.SetPrinterIndex(-1);
        p.SetOutputFileName(pdf);
        p.BeginDoc();
        p.Canvas()->TextOut(10, 10, "Printed");
        p.EndDoc();
        struct stat st {};
        ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, folder == home ? user : 0u);
        EXPECT_EQ(st.st_gid, folder == home ? group : 0u);
    }
}

// A PDF that cannot be written fails its job with the system's reason, and
// leaves nothing at the name that looks like a printout: no empty or
// partial file, an earlier printout as it was. The printer prints again
// afterwards.
TEST(Printer, APdfThatCannotBeWrittenFailsWithTheReasonAndLeavesNoPrintout) {
    ensureQtApp();
    zrxtest::SmallDisk disk;
    if (!disk.whyNot().empty()) GTEST_SKIP() << disk.whyNot();
    zrxtest::TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("a folder.pdf").c_str(), 0755), 0);
    zrxtest::writeFile(disk.file("earlier.pdf"), "%PDF earlier printout");
    struct Case {
        std::string file, reason;
        std::string before;  // what the name holds before and after ("" nothing)
    } cases[] = {
        {disk.file("full.pdf"), "На устройстве не осталось места (-28)", ""},
        {disk.file("earlier.pdf"), "На устройстве не осталось места (-28)", "%PDF earlier printout"},
        {dir.file("a folder.pdf"), "Это папка, а не файл (-21)", ""},
        {dir.file("missing/x.pdf"), "Нет такого файла или папки (-2)", ""},
    };
    ASSERT_TRUE(disk.leave(0));
    TPrinter p;
    p.SetPrinterIndex(-1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        p.SetOutputFileName(c.file);
        p.BeginDoc();
        // Two pages of text: more than the disk has room for.
        for (int page = 0; page < 2; ++page) {
            if (page) p.NewPage();
            for (int line = 0; line < 60; ++line) p.Canvas()->TextOut(10, 10 + line * 40, "A line of the printout");
        }
        std::string failure;
        try {
            p.EndDoc();
        } catch (const EPrinter& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, "Файл \"" + c.file + "\" не записан: " + c.reason);
        EXPECT_FALSE(p.Printing());
        if (std::filesystem::is_directory(c.file)) {
            EXPECT_TRUE(std::filesystem::is_empty(c.file));
        } else {
            EXPECT_EQ(zrxtest::readFile(c.file), c.before);
        }
        // Nothing of the job stays beside it either.
        const std::string folder = std::filesystem::path(c.file).parent_path().string();
        if (std::filesystem::is_directory(folder)) {
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                EXPECT_TRUE(e.path().filename().string().find("zrxtmp") == std::string::npos) << e.path();
            }
        }
    }
    disk.empty();
    p.SetOutputFileName(disk.file("full.pdf"));
    p.BeginDoc();
    p.Canvas()->TextOut(10, 10, "Printed");
    p.EndDoc();
    EXPECT_EQ(zrxtest::readFile(disk.file("full.pdf")).rfind("%PDF", 0), 0u);
}

// Root prints to a name in the user's folder where the user planted a link
// to a file of root's, a dangling link into root's folder or a hard link to
// root's file, or where a PDF of root's already lies: nothing of root's is
// written, made or handed over.
TEST(Printer, APdfPrintedOverWhatTheUserPlantedReachesNothingOfRoots) {
    if (!zrxtest::canSwitchUsers()) GTEST_SKIP() << "other users' folders need root";
    ensureQtApp();
    const zrxtest::OtherUser user;
    const struct Plant {
        const char* what;
        std::function<void(const zrxtest::RootsFolder&, const std::string& at)> plant;
    } plants[] = {
        {"a link to root's file",
         [&](const zrxtest::RootsFolder& r, const std::string& at) {
             ASSERT_EQ(::symlink(r.file.c_str(), at.c_str()), 0);
             ::lchown(at.c_str(), user.uid, user.gid);
         }},
        {"a dangling link into root's folder",
         [&](const zrxtest::RootsFolder& r, const std::string& at) {
             ASSERT_EQ(::symlink((r.path + "/made.pdf").c_str(), at.c_str()), 0);
             ::lchown(at.c_str(), user.uid, user.gid);
         }},
        {"a hard link to root's file", [](const zrxtest::RootsFolder& r,
                                          const std::string& at) { ASSERT_EQ(::link(r.file.c_str(), at.c_str()), 0); }},
        {"a PDF of root's",
         [](const zrxtest::RootsFolder&, const std::string& at) { zrxtest::writeFile(at, "root's PDF"); }},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        zrxtest::TempDir dir;
        ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
        const zrxtest::RootsFolder roots(dir.file("roots"));
        const std::string home = dir.file("home");
        ASSERT_TRUE(zrxtest::makeFolderOf(user, home, 0755));
        const std::string pdf = home + "/print.pdf";
        p.plant(roots, pdf);
        TPrinter printer;
        printer.SetPrinterIndex(-1);
        printer.SetOutputFileName(pdf);
        try {
            printer.BeginDoc();
            printer.Canvas()->TextOut(10, 10, "Printed");
            printer.EndDoc();
        } catch (const EPrinter&) {}
        EXPECT_TRUE(roots.untouched());
        struct stat st {};
        if (std::string(p.what) == "a PDF of root's") {
            // Written as the user would write it: a new file of the user's
            // takes the name; root's file is not handed over.
            ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, user.uid);
            EXPECT_EQ(zrxtest::readFile(pdf).rfind("%PDF", 0), 0u);
        }
    }
}

// Printing to a file as Qt's print dialog offers it (driven in a process of
// its own, so that a dialog waiting on the file cannot hold this run): the
// dialog only takes the name, and the printer's own write judges it by the
// program's rules. A FIFO at the name holds nothing and is refused as not a
// regular file; root choosing a user's dangling link into root's folder
// makes nothing there and leaves the link; a new name is printed. A file
// already there is replaced only once the user says so, asked in Qt's own
// words: refused, the dialog stays and the file keeps its content.
TEST(PrintDialog, PrintingToAFileLeavesTheNameToTheProgramsRules) {
    zrxtest::TempDir dir;
    ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
    struct Case {
        const char* what;
        bool needsRoot;
        const char* run;  // "print-dialog" or "print" (the job too)
        std::string file;
        const char* replace;  // the answer to the question before a file is replaced
        std::string said;     // the child's last line
    };
    const std::string fifo = dir.file("fifo.pdf"), fresh = dir.file("new.pdf"), home = dir.file("home"),
                      link = home + "/out.pdf", kept = dir.file("kept.pdf"), replaced = dir.file("replaced.pdf");
    const Case cases[] = {
        {"a FIFO", false, "print", fifo, "no",
         "failed: Файл \"" + fifo + "\" не записан: Это не обычный файл: канал, сокет или устройство"},
        {"root, the user's dangling link into root's folder", true, "print-dialog", link, "no", "accepted " + link},
        {"a new name", false, "print", fresh, "no", "printed"},
        {"a file there, not to be replaced", false, "print", kept, "no", "cancelled"},
        {"a file there, to be replaced", false, "print", replaced, "yes", "printed"},
    };
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    zrxtest::writeFile(kept, "earlier");
    zrxtest::writeFile(replaced, "earlier");
    std::unique_ptr<zrxtest::OtherUser> user;
    std::unique_ptr<zrxtest::RootsFolder> roots;
    if (zrxtest::canSwitchUsers()) {
        user = std::make_unique<zrxtest::OtherUser>();
        roots = std::make_unique<zrxtest::RootsFolder>(dir.file("roots"));
        ASSERT_TRUE(zrxtest::makeFolderOf(*user, home, 0755));
        ASSERT_EQ(::symlink((roots->path + "/made.pdf").c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), user->uid, user->gid), 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !user) continue;
        const zrxtest::ProgramRun run =
            zrxtest::runProgram({ZRX_DIALOGS_CHILD, c.run, c.file, c.replace}, {{"QT_QPA_PLATFORM", "offscreen"}}, 60);
        ASSERT_TRUE(run.ended) << "the print dialog waited on the file\n" << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Asked only before a file is replaced, naming it.
        const bool there = c.file == kept || c.file == replaced;
        EXPECT_EQ(
            run.output.find("asked " + c.file + " already exists. Do you want to overwrite it?") != std::string::npos,
            there)
            << run.output;
        std::string last = run.output;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_EQ(last, c.said) << run.output;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(zrxtest::readFile(fresh).rfind("%PDF", 0), 0u);
    EXPECT_TRUE(zrxtest::readFile(kept) == "earlier") << "the file was replaced";
    EXPECT_EQ(zrxtest::readFile(replaced).rfind("%PDF", 0), 0u);
    if (user) {
        EXPECT_TRUE(roots->untouched());
        char target[4096] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0) << "the user's link is gone";
        EXPECT_EQ(roots->path + "/made.pdf", target);
    }
}

TEST(Printer, AnswersItsPhysicalOffsetsAndTurnsWithTheOrientation) {
    ensureQtApp();
    TPrinter p;
    p.SetPrinterIndex(-1);
    EXPECT_EQ(p.PhysicalOffsetX(), p.Handle()->GetDeviceCaps(PHYSICALOFFSETX));
    EXPECT_EQ(p.PhysicalOffsetY(), p.Handle()->GetDeviceCaps(PHYSICALOFFSETY));
    EXPECT_GE(p.PhysicalOffsetX(), 0);
    EXPECT_LE(p.PhysicalOffsetX() + p.PageWidth(), p.PhysicalWidth());
    EXPECT_LE(p.PhysicalOffsetY() + p.PageHeight(), p.PhysicalHeight());
    EXPECT_LT(p.PhysicalWidth(), p.PhysicalHeight());
    const int w = p.PhysicalWidth(), h = p.PhysicalHeight();
    p.SetOrientation(poLandscape);
    EXPECT_EQ(p.PhysicalWidth(), h);
    EXPECT_EQ(p.PhysicalHeight(), w);
    EXPECT_EQ(p.Canvas()->Handle()->GetDeviceCaps(PHYSICALWIDTH), h);
}

TEST(Printer, TheMappingGivenToAJobHoldsOnEveryPage) {
    ensureQtApp();
    ImagePrinter p;
    p.BeginDoc();
    TCanvas* c = p.Canvas();
    TDeviceContext* dc = c->Handle();
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1, 1);
    dc->SetViewportExt(4, 4);
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(0, 0, 10, 10));
    p.NewPage();
    EXPECT_EQ(c->Handle()->GetMapMode(), MM_ANISOTROPIC);
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(0, 0, 10, 10));
    p.EndDoc();
    ASSERT_EQ(p.pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const QImage& page = *p.pages[i];
        EXPECT_EQ(fromQColor(page.pixelColor(39, 39)), i == 0 ? clRed : clBlue) << "page " << i + 1;
        EXPECT_EQ(fromQColor(page.pixelColor(40, 40)), clWhite) << "page " << i + 1;
    }
}

TEST(Printer, ARecordingPrinterKeepsItsFactsAndContextOverPages) {
    ensureQtApp();
    RecordedPrinter p;
    EXPECT_EQ(p.PixelsPerInchX(), 600);
    EXPECT_EQ(p.PageWidth(), 4800);
    EXPECT_EQ(p.PhysicalWidth(), 5100);
    EXPECT_EQ(p.PhysicalOffsetX(), 150);
    EXPECT_EQ(p.PhysicalOffsetY(), 100);
    TCanvas* c = p.Canvas();
    c->Font()->SetSize(10);
    TLogFont at600;
    at600.Height = -MulDiv(10, 600, 72);
    EXPECT_EQ(c->TextWidth("m"), TRecordingDC::Advance(at600, u'm'));

    p.BeginDoc();
    ASSERT_NE(p.job, nullptr);
    EXPECT_EQ(p.Handle(), p.job);
    p.job->SetMapMode(MM_ANISOTROPIC);
    p.job->SetWindowExt(96, 96);
    p.job->SetViewportExt(600, 600);
    c->Brush()->SetColor(clRed);
    c->FillRect(Rect(0, 0, 96, 96));
    p.NewPage();
    p.NewPage();
    EXPECT_EQ(p.Handle(), p.job);
    EXPECT_EQ(p.job->GetMapMode(), MM_ANISOTROPIC);
    EXPECT_EQ(p.job->LPtoDP(Point(96, 96)).X, 600);
    c->Brush()->SetColor(clBlue);
    c->FillRect(Rect(0, 0, 96, 96));
    EXPECT_EQ(p.job->Calls("SetMapMode").size(), 1u);
    EXPECT_EQ(p.job->Calls("=fill").size(), 2u);
    EXPECT_EQ(p.PageNumber(), 3);
    p.EndDoc();
    EXPECT_EQ(p.Canvas()->Handle()->GetDeviceCaps(PHYSICALOFFSETY), 100);
}

}  // namespace
