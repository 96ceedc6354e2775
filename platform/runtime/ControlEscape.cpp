/*
 * Walks the text one UTF-8 sequence at a time, copying each unchanged unless it is malformed or a
 * C0, DEL or C1 control, whose bytes become \xHH, or a backslash, which is doubled.
 */
#include "platform/runtime/ControlEscape.h"

namespace {

// The length of the UTF-8 sequence at text[i], or 0 where none begins there
// (overlong forms, surrogates and code points past U+10FFFF included).
size_t utf8Length(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    size_t n;
    unsigned cp;
    if (b < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they return 0; C2 A9, for
    // example, gives cp 0xA9.
    if (b >= 0xC2 && b <= 0xDF) n = 2, cp = b & 0x1Fu;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, cp = b & 0x0Fu;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, cp = b & 0x07u;
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    // E0 80 80 decodes to 0, below 0x800: an overlong form, so no sequence begins there.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

bool control(std::string_view text, size_t i, size_t n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (n == 1) return b < 0x20 || b == 0x7F;
    // U+0080..U+009F: the C1 controls, CSI and OSC among them.
    return n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
}

void appendHex(std::string& out, unsigned char b) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = utf8Length(text, i);
        if (n == 0 || control(text, i, n)) {
            // Where no sequence begins, only the first byte is escaped; the next byte is judged
            // afresh as a possible start.
            for (size_t k = 0; k < (n ? n : 1); ++k) appendHex(out, static_cast<unsigned char>(text[i + k]));
            i += n ? n : 1;
        } else if (text[i] == '\\') {
            // Doubled so that a literal \x41 in the input cannot read as an escape.
            out += "\\\\";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}
