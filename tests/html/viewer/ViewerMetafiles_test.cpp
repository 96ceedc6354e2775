// Metafile pictures in a page of the real viewer: shown at their own size
// and stretched, printed, and a damaged one shown as the broken picture.
#include <gtest/gtest.h>

#include <QByteArray>

#include <memory>
#include <string>

#include "html/layout/Images.h"
#include "html/layout/MetafileFiles.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/MetaFilePrinter.h"
#include "html/viewer/ViewerFixture.h"
#include "platform/framework/Metafile.h"

namespace viewertest {
namespace {

std::u16string dataAddress(const std::string& Bytes) {
    const QByteArray b64 = QByteArray(Bytes.data(), qsizetype(Bytes.size())).toBase64();
    return u"data:image/x-metafile;base64," + std::u16string(b64.begin(), b64.end());
}

bool reddish(TColor c) {
    const int r = int(c) & 255, g = (int(c) >> 8) & 255, b = (int(c) >> 16) & 255;
    return r > 200 && g < 60 && b < 60;
}

int redPixels(TBitmap& B, const TRect& R) {
    int n = 0;
    for (int y = R.Top; y < R.Bottom && y < B.Height(); ++y)
        for (int x = R.Left; x < R.Right && x < B.Width(); ++x) n += reddish(B.Canvas()->Pixel(x, y));
    return n;
}

class ViewerMetafiles : public ViewerTest {
protected:
    THtmlViewer* makeReal() {
        auto* r = new THtmlViewer(form);
        r->SetParent(form);
        r->SetBounds(0, 0, 600, 400);
        r->SetDefBackground(clWhite);
        r->SetMarginHeight(0);
        r->SetMarginWidth(0);
        return r;
    }
    // A page with the picture at its own size at 0, 0 and stretched twice at 0, 100.
    static std::u16string page(const std::string& Bytes) {
        const std::u16string src = dataAddress(Bytes);
        return u"<body style='margin:0'><div style='height:100px'><img src='" + src +
               u"' style='display:block'></div><img src='" + src +
               u"' width=200 height=100 style='display:block'></body>";
    }
};

TEST_F(ViewerMetafiles, EmfAndWmfShowAtTheirSizeAndStretched) {
    using namespace metafiletest;
    for (const auto& [name, bytes] : {std::pair{"EMF", emf()}, std::pair{"WMF", wmf(true)}}) {
        SCOPED_TRACE(name);
        THtmlViewer* v = makeReal();
        v->LoadFromString(page(bytes));
        std::unique_ptr<TBitmap> b = v->MakeBitmap(0, 600, 600, 220);
        ASSERT_NE(b, nullptr);
        // Own size: the rectangle's inside at 30, 15, nothing right of the picture.
        EXPECT_TRUE(reddish(b->Canvas()->Pixel(30, 15)));
        EXPECT_EQ(redPixels(*b, TRect{kWidth, 0, 600, 100}), 0);
        // The rectangle fills about 50 x 25 pixels, and four times that stretched.
        const int own = redPixels(*b, TRect{0, 0, kWidth, kHeight});
        const int stretched = redPixels(*b, TRect{0, 100, 2 * kWidth, 100 + 2 * kHeight});
        EXPECT_GT(own, 900);
        EXPECT_NEAR(double(stretched) / own, 4.0, 0.6);
        EXPECT_TRUE(reddish(b->Canvas()->Pixel(60, 130)));
        EXPECT_FALSE(reddish(b->Canvas()->Pixel(160, 130)));
        v->Free();
    }
}

TEST_F(ViewerMetafiles, PrintedPagesCarryThePictures) {
    THtmlViewer* v = makeReal();
    v->LoadFromString(page(metafiletest::emf()));
    TMetaFilePrinter recorder(nullptr);
    v->PrintPreview(&recorder, false, 1, 1);
    ASSERT_GE(recorder.LastAvailablePage(), 1);
    TMetafile* sheet = recorder.GetMetaFile(0);
    ASSERT_GT(sheet->Width(), 0);
    // The sheet played onto a bitmap at a scale that keeps the picture some pixels large.
    TBitmap shown(sheet->Width() / 4, sheet->Height() / 4);
    shown.Canvas()->Brush()->SetColor(clWhite);
    shown.Canvas()->FillRect(TRect{0, 0, shown.Width(), shown.Height()});
    shown.Canvas()->StretchDraw(TRect{0, 0, shown.Width(), shown.Height()}, sheet);
    EXPECT_GT(redPixels(shown, TRect{0, 0, shown.Width(), shown.Height()}), 100);
}

TEST_F(ViewerMetafiles, ADamagedMetafileShowsTheBrokenPicture) {
    std::string bytes = metafiletest::emf();
    metafiletest::put32(bytes, 108 + 4, 0x7FFFFFF0);  // a record past the end of the file
    THtmlViewer* v = makeReal();
    v->LoadFromString(u"<body style='margin:0'><img src='" + dataAddress(bytes) + u"'></body>");
    std::unique_ptr<TBitmap> b = v->MakeBitmap(0, 600, 600, 100);
    ASSERT_NE(b, nullptr);
    // The broken picture's red cross, small, where the picture would be.
    int red = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const TColor c = b->Canvas()->Pixel(x, y);
            red += (int(c) & 255) > 200 && ((int(c) >> 8) & 255) < 60;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(redPixels(*b, TRect{40, 0, 600, 100}), 0);
}

}  // namespace
}  // namespace viewertest
