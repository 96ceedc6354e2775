// Copying the selection: its text, and the part of the source it was laid
// out from as "HTML Format", and the selection alone as text/html.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "html/layout/Selection.h"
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

// The same cut over the stored bytes of a UTF-8 source, taken as they
// stand; positions count bytes.
struct ByteCut {
    std::string_view Text;
    int32_t Start = 0;
    int32_t End = -1;
};

// The index of the shown source that copies keep, when the source is read
// as UTF-8: made at the first copy, and again when the source changed.
ThtSourceIndex* SourceIndex(std::unique_ptr<ThtSourceIndex>& Kept, const TBuffer& Buffer) {
    const TBuffConverter* converter = Buffer.Converter();
    if (!converter || !converter->ReadsUtf8()) return nullptr;
    const std::string_view bytes = Buffer.Bytes();
    const std::string_view content = bytes.substr(std::min(size_t(Buffer.BomLength()), bytes.size()));
    if (!Kept || Kept->Content().data() != content.data() || Kept->Content().size() != content.size())
        Kept = std::make_unique<ThtSourceIndex>(content);
    return Kept.get();
}

// The cut of DecodeSource over the bytes themselves, when the source is
// read as UTF-8 and every character it reads is plain (the index's
// PlainEnd): a character holds as many bytes as its UTF-8 form, so counting
// bytes up to where the characters before a position end counts them.
std::optional<ByteCut> CutSourceBytes(const TBuffer& Buffer, ThtSourceIndex& Index, int32_t From, int32_t Until) {
    const std::string_view content = Index.Content();
    const int64_t first = int64_t(Buffer.Bytes().size() - content.size());  // the byte-order mark
    const int64_t last = Until < 0 ? int64_t(content.size()) : int64_t(std::max(From, Until)) - first;
    const size_t end = Index.PlainEnd(size_t(std::clamp<int64_t>(last, 0, int64_t(content.size()))));
    if (end == std::string_view::npos) return std::nullopt;
    // Bytes before the place, up to the end of the character it falls in.
    auto before = [&](int32_t Place) {
        size_t at = size_t(std::clamp<int64_t>(Place - first, 0, int64_t(end)));
        while (at < end && (uint8_t(content[at]) & 0xC0) == 0x80) ++at;
        return int32_t(at);
    };
    ByteCut cut;
    cut.Text = content.substr(0, end);
    cut.Start = before(From);
    if (Until >= 0) cut.End = before(Until);
    return cut;
}

}  // namespace

void THtmlViewer::CopyToClipboard() {
    // One walk gives the selection's length and its text: nothing happens
    // when it counts nothing.
    TSelTextString selection;
    if (FSectionList->SelB >= FSectionList->SelE || FSectionList->CollectSelectedText(selection) <= 0) return;
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    try {
        clipboard->Clear();
        PlatformClipboardSink()(selection.Text);

        // Source positions count bytes of the buffer; the fragment is cut in
        // characters. Only the source up to the selection is read: a UTF-8
        // source as its bytes, any other decoded.
        const int32_t from = FDocument ? FindSourcePos(FSectionList->SelB) : 0;
        const int32_t until = FDocument ? FindSourcePos(FSectionList->SelE) : 0;
        // A selection past the last mapped character takes the source to its
        // end, its last character included.
        auto build = [&](auto Text, int32_t Start, int32_t End, auto&... Index) {
            const int32_t after = End < 0 ? int32_t(Text.size()) + 1 : End + 1;
            return BuildHtmlFormat(Text, Start + 1, after, FCurrentFile, DefFontSize(),
                                   zrx_utf8::toUtf16(DefFontName()), Index...);
        };
        ThtHtmlFormat html;
        ThtSourceIndex* index = FDocument ? SourceIndex(FSourceIndex, *FDocument) : nullptr;
        if (const std::optional<ByteCut> bytes =
                index ? CutSourceBytes(*FDocument, *index, from, until) : std::nullopt) {
            html = build(bytes->Text, bytes->Start, bytes->End, *index);
        } else {
            SourceCut cut;
            if (FDocument) cut = DecodeSource(*FDocument, from, until);
            html = build(std::u16string_view(cut.Text), cut.Start, cut.End);
        }
        // Other programs read text/html whole: it holds the selection alone.
        clipboard->SetHtml(std::move(html.Fragment));
        // The block as the format defines it, with its terminating zero.
        html.Block.push_back('\0');
        clipboard->SetBuffer(CF_HTML(), std::move(html.Block));
    } catch (...) {
        clipboard->Close();
        throw;
    }
    clipboard->Close();
}
