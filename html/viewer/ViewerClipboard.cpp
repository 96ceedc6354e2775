// Copying the selection: its text, and the part of the source it was laid
// out from as "HTML Format", and the selection alone as text/html.
#include <algorithm>
#include <string>

#include "html/text/Buffer.h"
#include "html/viewer/HtmlFormat.h"
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Clipbrd.h"
#include "platform/runtime/Utf16.h"

namespace {

// The source as far as a copy needs it, and the places of its ends in it.
struct SourceCut {
    std::u16string Text;
    int32_t Start = 0;  // characters before the selection's first one
    int32_t End = -1;   // characters before the one after the selection; -1: to the end
};

// One decoding pass from the start of the content (after any byte-order
// mark) that notes, for the byte positions From and Until, how many
// characters start before them, and stops at the later of the two (reads
// to the end when Until < 0). The text is what the whole source holds: a
// zero character ends decoded text, while stored UTF-16 units are taken as
// they are, zeros included and an odd last byte left out; a place beyond
// its end counts on past it.
SourceCut DecodeSource(TBuffer& Buffer, int32_t From, int32_t Until) {
    SourceCut cut;
    std::u16string& text = cut.Text;
    const int first = int(Buffer.BomLength());
    const int saved = Buffer.Position();
    Buffer.SetPosition(first);
    const int last = Until < 0 ? Buffer.Size() : std::min(std::max(From, Until), Buffer.Size());
    text.reserve(size_t(std::max(0, last - first)));  // no character takes less than a byte
    // The characters that start before byte position Target, all read.
    auto readTo = [&](int Target) {
        Buffer.ReadInto(text, Target);
        return int32_t(text.size());
    };
    if (Until < 0) {
        cut.Start = readTo(From);
        readTo(Buffer.Size());
    } else if (From <= Until) {
        cut.Start = readTo(From);
        cut.End = readTo(Until);
    } else {
        cut.End = readTo(Until);
        cut.Start = readTo(From);
    }
    Buffer.SetPosition(saved);

    const TBuffConverter* converter = Buffer.Converter();
    if (converter && converter->CodePage() == 1200 && converter->InitalCodePage() == 1200) {
        text.resize(std::min(text.size(), size_t(std::max(0, Buffer.Size() - first) / 2)));
    } else {
        text.resize(std::min(text.size(), text.find(u'\0')));
    }
    return cut;
}

}  // namespace

void THtmlViewer::CopyToClipboard() {
    const int32_t len = FSectionList->GetSelLength();
    if (len <= 0) return;
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    try {
        clipboard->Clear();
        FSectionList->CopyToClipboardA(len + 1);

        // Source positions count bytes of the buffer; the fragment is cut in
        // characters. Only the source up to the selection is decoded.
        SourceCut cut;
        if (FDocument)
            cut = DecodeSource(*FDocument, FindSourcePos(FSectionList->SelB), FindSourcePos(FSectionList->SelE));
        // A selection past the last mapped character takes the source to its
        // end, its last character included.
        const int32_t after = cut.End < 0 ? int32_t(cut.Text.size()) + 1 : cut.End + 1;
        const ThtHtmlFormat html = BuildHtmlFormat(cut.Text, cut.Start + 1, after, FCurrentFile, DefFontSize(),
                                                   zrx_utf8::toUtf16(DefFontName()));
        // Other programs read text/html whole: it holds the selection alone.
        clipboard->SetHtml(html.Fragment);
        // The block as the format defines it, with its terminating zero.
        clipboard->SetBuffer(CF_HTML(), html.Block.c_str(), html.Block.size() + 1);
    } catch (...) {
        clipboard->Close();
        throw;
    }
    clipboard->Close();
}
