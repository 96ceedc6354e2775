// A whole page through the viewer: the bytes are an HTML document in a code
// page chosen by the first byte, loaded, laid out at three widths, painted
// off screen, and a print copy laid out on recorded printer pages. Nothing
// may crash or overflow, and the laid-out sizes stay within what the layout
// holds. A page that takes seconds is a finding: the run has a time limit
// per input (-timeout=, docs/fuzzing.md).
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzInputLimit.h"
#include "FuzzQtApp.h"
#include "html/text/Buffer.h"
#include "html/text/Lengths.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/MetaFilePrinter.h"
#include "html/viewer/ViewerPrinting.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Graphics.h"

namespace {

const int CodePages[] = {65001, 1252, 1251, 932, 1200, 0};
const int Widths[] = {900, 400, 120};
constexpr int Height = 300;
// A page is never taller or wider than the lengths it is made of allow,
// with room for the many boxes that add up.
constexpr int64_t MaxExtent = int64_t(MaxLengthPixels) * 64;

void check(bool Holds) {
    if (!Holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzInputLimit(size);
    fuzzQtApp();
    const int codePage = size ? CodePages[data[0] % (sizeof CodePages / sizeof CodePages[0])] : 65001;

    TForm* form = CreateComponent<TForm>(Application);
    form->SetBounds(0, 0, Widths[0], Height);
    auto* viewer = new THtmlViewer(form);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, Widths[0], Height);
    viewer->LoadFromDocument(std::make_unique<TBuffer>(data, size, codePage, u"fuzz.html"), u"fuzz.html");
    for (int width : Widths) {
        viewer->SetBounds(0, 0, width, Height);
        check(viewer->MaxVertical() >= 0 && viewer->MaxVertical() <= MaxExtent);
        const TSize full = viewer->FullDisplaySize(width);
        check(full.cx >= 0 && full.cy >= 0);
        TBitmap picture;
        picture.SetSize(width, Height);
        viewer->PaintDocument(picture.Canvas(), TRect{0, 0, width, Height});
    }
    // The print copy is laid out whole; its first two pages are drawn (a
    // page 10 000 000 pixels tall is thousands of sheets).
    TMetaFilePrinter recorder(nullptr);
    check(viewer->Print(&recorder, 1, 2, ppPreview) >= 0);
    form->Free();
    return 0;
}
