// Floated pictures on small pages, laid out once and drawn again and again
// as scrolling does: where the picture, its frame and its CSS border go.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "html/layout/ModelFixture.h"
#include "html/layout/SizeableObjs.h"
#include "html/parser/DocumentFixture.h"

namespace {

using htmltext::toUtf8;
using parsertest::ParsedDocument;

class FloatedPicturesTest : public modeltest::RecordingScreenTest {
protected:
    // Lays the page out 800 px wide; pictures show as their placeholders.
    void load(const char16_t* Html) {
        page = std::make_unique<ParsedDocument>();
        page->Parse(Html);
        page->doc->ShowImages = false;
        canvas.SetDevice(&dc);
        int32_t scrollWidth = 0, curs = 0;
        height = std::max(page->doc->DoLogic(&canvas, 0, 800, 600, 0, scrollWidth, curs), 1);
    }
    void TearDown() override {
        canvas.SetDevice(nullptr);
        RecordingScreenTest::TearDown();
    }
    // Draws the page once more; the calls that start with one of the names.
    std::vector<std::string> draw(std::initializer_list<const char*> Names) {
        dc.ClearLog();
        page->doc->Draw(&canvas, Rect(0, 0, 800, height), 800, 0, 0, 0, 0);
        std::vector<std::string> out;
        for (const std::string& l : dc.Log())
            for (const char* n : Names)
                if (l.rfind(n, 0) == 0) out.push_back(l);
        return out;
    }
    TImageObj* picture() {
        for (int i = 0; i < page->doc->Count(); ++i)
            if (TImageObj* image = imageIn(dynamic_cast<TBlock*>(page->doc->GetItem(i)))) return image;
        return nullptr;
    }
    static TImageObj* imageIn(TBlock* Block) {
        for (int i = 0; Block && i < Block->MyCell.Count(); ++i) {
            TSectionBase* item = Block->MyCell.GetItem(i);
            if (auto* section = dynamic_cast<TSection*>(item)) {
                if (section->Images.Count()) return dynamic_cast<TImageObj*>(section->Images.Items(0));
            } else if (TImageObj* image = imageIn(dynamic_cast<TBlock*>(item))) {
                return image;
            }
        }
        return nullptr;
    }

    std::unique_ptr<ParsedDocument> page;
    TRecordingDC dc{800, 600};
    TCanvas canvas;
    int32_t height = 1;
};

std::string rect(int L, int T, int R, int B) {
    std::ostringstream s;
    s << L << ' ' << T << ' ' << R << ' ' << B;
    return s.str();
}

// A float with a frame of its own stays where layout put it however often
// it is drawn: the picture inside the frame, the frame around its place.
TEST_F(FloatedPicturesTest, AFramedFloatStaysWhereLayoutPutIt) {
    for (const char16_t* html : {
             u"<p><img align=left border=3 width=40 height=30 alt=x>Text beside the picture</p>",
             u"<p>Text <img align=right border=3 vspace=8 width=40 height=30 alt=x>beside the picture</p>",
         }) {
        SCOPED_TRACE(toUtf8(html));
        load(html);
        TImageObj* image = picture();
        ASSERT_TRUE(image);
        ASSERT_NE(image->Floating, aNone);
        const int32_t top = image->FloatYY;
        const std::vector<std::string> first = draw({"Rectangle", "StretchBlt"});
        for (int i = 0; i < 3; ++i) EXPECT_EQ(draw({"Rectangle", "StretchBlt"}), first);
        EXPECT_EQ(image->FloatYY, top);  // drawing changed no layout

        // The frame goes around the client area, the placeholder 4 px inside the frame.
        EXPECT_EQ(image->DrawYY, top + 3);
        const int32_t left = image->DrawXX - 3;
        ASSERT_EQ(first.size(), 2u);
        EXPECT_EQ(
            first[0].rfind("StretchBlt " + std::to_string(left + 3 + 4) + " " + std::to_string(top + 3 + 4) + " ", 0),
            0u)
            << first[0];
        EXPECT_EQ(first[1], "Rectangle " + rect(left, top, left + 40, top + 30));
        // The picture is hit inside the frame.
        int32_t ix = -1, iy = -1;
        EXPECT_TRUE(image->PtInDrawRect(left + 3, top + 3, ix, iy));
        EXPECT_EQ(std::make_pair(ix, iy), std::make_pair(0, 0));
        EXPECT_FALSE(image->PtInDrawRect(left + 2, top + 3, ix, iy));
        EXPECT_FALSE(image->PtInDrawRect(left + 3, top + 27, ix, iy));
    }
}

// A CSS border on a floated picture is drawn around the picture, in the room
// it takes beside it, not in the text where the picture's character sits.
TEST_F(FloatedPicturesTest, ACssBorderGoesAroundTheFloat) {
    for (const char16_t* html : {
             u"<p>Some text <img style='float:right;border:4px solid red;width:40px;height:30px'>Text beside</p>",
             u"<p><img style='float:left;border:4px solid red;width:40px;height:30px;margin:5px' alt=x>Text</p>",
             // An em of the border is the picture's own font size.
             u"<p style='font-size:10px'><img style='font-size:20px;float:left;border:0.2em solid red;"
             u"width:40px;height:30px'>Text</p>",
         }) {
        SCOPED_TRACE(toUtf8(html));
        load(html);
        TImageObj* image = picture();
        ASSERT_TRUE(image);
        // The border takes its room beside the picture.
        EXPECT_EQ(image->ClientWidth(), 40);
        EXPECT_GE(image->HSpaceL, 4);
        EXPECT_GE(image->HSpaceR, 4);
        EXPECT_GE(image->VSpaceT, 4);
        EXPECT_GE(image->VSpaceB, 4);
        (void)draw({});  // places the picture
        const int32_t l = image->DrawXX, t = image->FloatYY, r = l + 40, b = t + 30;
        EXPECT_EQ(image->DrawYY, t);
        // The red fills make up the ring from 4 px outside the picture to its edge.
        for (int pass = 0; pass < 3; ++pass) {
            const std::vector<std::string> fills = draw({"FillRgn"});
            ASSERT_FALSE(fills.empty());
            int minL = INT_MAX, minT = INT_MAX, maxR = INT_MIN, maxB = INT_MIN;
            for (const std::string& f : fills) {
                std::istringstream in(f.substr(8));
                int fl = 0, ft = 0, fr = 0, fb = 0, colour = 0;
                in >> fl >> ft >> fr >> fb >> colour;
                if (colour != 255) continue;  // the placeholder's bevel
                // Never over the picture.
                EXPECT_TRUE(fr <= l || fl >= r || fb <= t || ft >= b) << f;
                minL = std::min(minL, fl);
                minT = std::min(minT, ft);
                maxR = std::max(maxR, fr);
                maxB = std::max(maxB, fb);
            }
            EXPECT_EQ(rect(minL, minT, maxR, maxB), rect(l - 4, t - 4, r + 4, b + 4));
        }
    }
}

}  // namespace
