#pragma once
// The "HTML Format" clipboard representation of a selection: the source
// up to the selection's end, cleaned for pasting elsewhere, with the
// fragment markers, the viewer's default font as a style, and the header
// whose byte offsets locate the document and the fragment.
#include <cstdint>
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
