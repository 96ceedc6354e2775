// Copying the selection: its text, and the part of the source it was laid
// out from as "HTML Format", and the selection alone as text/html.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Where the run of characters from At ends that the UTF-8 decoder reads
// and the encoder writes back byte for byte: characters below U+10000 in
// their shortest form, no surrogate and no zero (which ends decoded text).
// The run takes every character that starts before Until; npos when one of
// them is not such a character.
size_t PlainUtf8End(std::string_view Bytes, size_t At, size_t Until) {
    const auto* b = reinterpret_cast<const uint8_t*>(Bytes.data());
    const size_t n = Bytes.size();
    size_t i = At;
    while (i < Until) {
        // Eight bytes at a time where they hold only characters below 0x80
        // other than zero and characters of two bytes, the common case.
        if constexpr (std::endian::native == std::endian::little) {
            if (Until - i >= 8) {
                constexpr uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones, low = 0x7F * ones;
                // The bytes equal to zero, each marked by its high bit.
                auto zeroBytes = [](uint64_t v) { return ~(((v & low) + low) | v) & high; };
                uint64_t w;
                std::memcpy(&w, b + i, 8);
                const uint64_t upper = w & high;
                const uint64_t follow = zeroBytes((w & (0xC0 * ones)) ^ high);
                const uint64_t lead = zeroBytes((w & (0xE0 * ones)) ^ (0xC0 * ones)) &
                                      ~zeroBytes((w & (0xFE * ones)) ^ (0xC0 * ones));  // C2 to DF
                // Every lead followed by one continuation byte, in this word
                // or (for the last byte) the next.
                if (zeroBytes(w) == 0 && (lead | follow) == upper && (lead << 8) == follow) {
                    i += (lead >> 56) ? 7 : 8;
                    continue;
                }
            }
        }
        const uint8_t c = b[i];
        if (c < 0x80) {
            if (c == 0) return std::string_view::npos;
            ++i;
            continue;
        }
        auto continuation = [&](size_t k, uint8_t Low, uint8_t High) {
            return i + k < n && b[i + k] >= Low && b[i + k] <= High;
        };
        if (c >= 0xC2 && c <= 0xDF && continuation(1, 0x80, 0xBF)) {
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) &&
                   continuation(2, 0x80, 0xBF)) {
            i += 3;
        } else {
            return std::string_view::npos;
        }
    }
    return i;
}

// The cut of DecodeSource over the bytes themselves, when the source is
// read as UTF-8 and every character it reads is plain (PlainUtf8End):
// a character holds as many bytes as its UTF-8 form, so counting bytes up
// to where the characters before a position end counts them.
std::optional<ByteCut> CutSourceBytes(const TBuffer& Buffer, int32_t From, int32_t Until) {
    const TBuffConverter* converter = Buffer.Converter();
    if (!converter || !converter->ReadsUtf8()) return std::nullopt;
    const std::string_view bytes = Buffer.Bytes();
    const size_t first = std::min(size_t(Buffer.BomLength()), bytes.size());
    const size_t last = Until < 0 ? bytes.size() : size_t(std::clamp(std::max(From, Until), 0, int32_t(bytes.size())));
    const size_t end = PlainUtf8End(bytes, first, std::max(first, last));
    if (end == std::string_view::npos) return std::nullopt;
    // Bytes before the place, up to the end of the character it falls in.
    auto before = [&](int32_t Place) {
        size_t at = size_t(std::clamp<int64_t>(Place, int64_t(first), int64_t(end)));
        while (at < end && (uint8_t(bytes[at]) & 0xC0) == 0x80) ++at;
        return int32_t(at - first);
    };
    ByteCut cut;
    cut.Text = bytes.substr(first, end - first);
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
        auto build = [&](auto Text, int32_t Start, int32_t End) {
            const int32_t after = End < 0 ? int32_t(Text.size()) + 1 : End + 1;
            return BuildHtmlFormat(Text, Start + 1, after, FCurrentFile, DefFontSize(),
                                   zrx_utf8::toUtf16(DefFontName()));
        };
        ThtHtmlFormat html;
        if (const std::optional<ByteCut> bytes = FDocument ? CutSourceBytes(*FDocument, from, until) : std::nullopt) {
            html = build(bytes->Text, bytes->Start, bytes->End);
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
