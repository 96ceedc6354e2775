#pragma once
// The "HTML Format" clipboard representation of a selection: the source
// up to the selection's end, cleaned for pasting elsewhere, with the
// fragment markers, the viewer's default font as a style, and the header
// whose byte offsets locate the document and the fragment.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct ThtHtmlFormat {
    std::string Block;  // the header followed by the fragment document: the "HTML Format" bytes
    // The selection alone as a well-formed document (UTF-8), as text/html
    // carries it: receivers of text/html paste all they get.
    std::string Fragment;
    size_t HtmlStart = 0;  // where the fragment document starts in Block
    // The fragment document (UTF-8): the source up to the selection's end.
    std::string_view Html() const { return std::string_view(Block).substr(HtmlStart); }
};

// Start is the one-based index in Source of the first selected character,
// End the one-based index of the character after the selection (Source's
// length + 1 when the selection runs to its end). CurrentFile gives the
// source URL ("unsaved:///THtmlViewer.htm" when empty).
ThtHtmlFormat BuildHtmlFormat(std::u16string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName);
// The same over UTF-8 whose characters lie below U+10000, each in its
// shortest form and none a surrogate: Start and End count bytes and fall
// where characters start. The bytes are taken as they stand, so a large
// source costs what copying it costs; the result is the one the UTF-16
// form of Source gives.
ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName);

// What copies of one page learn of its source and keep while the page
// stays, so that a copy far into a large page costs little more than
// copying the source before it: how far the source is UTF-8 that the
// overload above takes, where the patterns the cleaning removes and the
// head and html tags stand, the start of the source cleaned, and the
// elements open at places through it. Content is the page's source (after
// any byte-order mark); it stays as it is while the index is kept.
class ThtSourceIndex {
public:
    explicit ThtSourceIndex(std::string_view Content);
    ~ThtSourceIndex();
    ThtSourceIndex(const ThtSourceIndex&) = delete;
    ThtSourceIndex& operator=(const ThtSourceIndex&) = delete;

    std::string_view Content() const;
    // Where the run of characters from the start of Content ends that the
    // UTF-8 overload takes, byte for byte as they are decoded (no zero
    // either) and that takes every character starting before Until: the
    // first character boundary at or after Until. npos when one of those
    // characters is not such.
    size_t PlainEnd(size_t Until);

private:
    struct Impl;
    std::unique_ptr<Impl> F;
    friend ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End,
                                         std::u16string_view CurrentFile, int FontSize, std::u16string_view FontName,
                                         ThtSourceIndex& Index);
};

// The UTF-8 overload for a start of Index's content (Source up to
// Index.PlainEnd of the selection's end), reading what the index keeps: the
// same result.
ThtHtmlFormat BuildHtmlFormat(std::string_view Source, int32_t Start, int32_t End, std::u16string_view CurrentFile,
                              int FontSize, std::u16string_view FontName, ThtSourceIndex& Index);
