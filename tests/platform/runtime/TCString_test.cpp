/*
 * Checks TCString's Unicode-aware case folding, case-insensitive compare and search, printf-style
 * formatting with no length cap, splitting and trimming, number parsing with fallback defaults,
 * hex buffers and Base64, the attached object pointer, UTF-16 conversion and the zrx_utf8 cut
 * helpers. Each TEST stands alone, and table-driven cases run in loops that stream the input into
 * the failure message so a failing row can be identified.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/runtime/TCString.h"

// Each row gives an input with its expected upper and lower forms; digits, punctuation and € have
// no case and must pass through unchanged, and the Greek final ς is expected to stay as it is in
// the upper form.
TEST(TCString, CyrillicCaseFolding) {
    struct Case {
        const char* in;
        const char* up;
        const char* low;
    };
    const Case cases[] = {
        {"Привет, Мир!", "ПРИВЕТ, МИР!", "привет, мир!"},
        {"їжак ґанок єнот іній", "ЇЖАК ҐАНОК ЄНОТ ІНІЙ", "їжак ґанок єнот іній"},
        {"Ёлка Ўзбек Ђ", "ЁЛКА ЎЗБЕК Ђ", "ёлка ўзбек ђ"},
        {"Mixed Латиница ÄÖü", "MIXED ЛАТИНИЦА ÄÖÜ", "mixed латиница äöü"},
        {"no change 123 €", "NO CHANGE 123 €", "no change 123 €"},
        {"Ωμεγας ÿ Ԁ", "ΩΜΕΓΑς Ÿ Ԁ", "ωμεγας ÿ ԁ"},  // Greek (final sigma kept), Ÿ, Cyrillic Supplement
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCString(c.in).upper(), c.up) << c.in;
        EXPECT_EQ(TCString(c.in).lower(), c.low) << c.in;
    }
}

TEST(TCString, CaseInsensitiveCompareAndSearch) {
    EXPECT_EQ(TCString("КОНТЕЙНЕР").compareIC("контейнер"), 0);
    EXPECT_EQ(TCString("Ґудзик").compareIC("ґУДЗИК"), 0);
    EXPECT_LT(TCString("абв").compareIC("АБГ"), 0);
    EXPECT_GT(TCString("абвг").compareIC("АБВ"), 0);
    // е and ё are distinct letters, so case folding must not merge them.
    EXPECT_NE(TCString("е").compareIC("ё"), 0);
    // compare is case-sensitive, so the differing first letters make it nonzero.
    EXPECT_EQ(TCString("Ключи").compare("ключи") != 0, true);

    const TCString s("Файл КЛЮЧЕЙ: key.dat");
    // posIC returns a byte offset, not a character index: "Файл " is four two-byte letters and a
    // space, so 9.
    EXPECT_EQ(s.posIC("ключей"), static_cast<int>(std::string("Файл ").size()));
    EXPECT_EQ(s.posIC("KEY.DAT"), static_cast<int>(std::string("Файл КЛЮЧЕЙ: ").size()));
    EXPECT_EQ(s.posIC("нет"), -1);
    EXPECT_EQ(s.pos("ключей"), -1);
    // The second argument is the byte offset to start at; starting at 1 skips the only match,
    // which is at 0.
    EXPECT_EQ(s.posIC("файл", 1), -1);
    // charCount counts code points, not bytes: 4 + 1 + 6 + 1 + 1 + 7 = 20, while the byte length
    // is 30.
    EXPECT_EQ(s.charCount(), 20u);
}

TEST(TCString, FormattingHasNoLengthLimit) {
    const std::string big(100000, 'x');
    TCString s;
    s.printf("[%s|%d]", big.c_str(), 42);
    // The 100000-byte payload plus "[", "|", "42" and "]" adds 5 bytes, so nothing may be
    // truncated.
    EXPECT_EQ(s.length(), big.size() + 5);
    EXPECT_EQ(s.str().substr(s.length() - 4), "|42]");
    s.appendf("%s", big.c_str());
    EXPECT_EQ(s.length(), 2 * big.size() + 5);
    // "код" is copied byte for byte, and %08X pads to eight uppercase hex digits.
    EXPECT_EQ(TCString::format("%s=%08X", "код", 0xC0800005u), "код=C0800005");
    EXPECT_EQ(TCFString("token.%d", 3), "token.3");
    TCString e;
    e.printf("%s", "");
    EXPECT_TRUE(e.isEmpty());
    // An empty result must still give a non-null c_str.
    EXPECT_NE(e.c_str(), nullptr);
}

// Arguments that point into the string being written give the right text,
// short or long (the long one once read freed memory).
TEST(TCString, FormattingWithItsOwnTextAsArgument) {
    for (size_t len : {3u, 600u, 5000u}) {
        const std::string base(len, 'a');
        TCString t(base.c_str());
        // t.c_str() points into t while printf rewrites t; the expected text is built from the
        // text as it was before the call.
        t.printf("x%s", t.c_str());
        EXPECT_EQ(t.str(), "x" + base) << len;
        TCString u(base.c_str());
        u.appendf("-%s-", u.c_str());
        EXPECT_EQ(u.str(), base + "-" + base + "-") << len;
        TCString v(base.c_str());
        // Both arguments read the original text, so appending them gives three copies of base.
        v.cat_printf("%s%s", v.c_str(), v.c_str());
        EXPECT_EQ(v.str(), base + base + base) << len;
    }
}

TEST(TCString, PartsAndTrim) {
    EXPECT_EQ(TCString("  \t имя = значение \r\n").trim(), "имя = значение");
    // The text is split at the first '=', so "a=b" stays whole as the value; both parts are
    // trimmed.
    EXPECT_EQ(TCString(" key = a=b ").name(), "key");
    EXPECT_EQ(TCString(" key = a=b ").value(), "a=b");
    EXPECT_EQ(TCString("novalue").name(), "novalue");
    EXPECT_EQ(TCString("novalue").value(), "");
    const TCString path("Software\\Zoren\\App.GUIStyle");
    // beforeLast and afterLast split at the last occurrence; with no occurrence, the whole text is
    // "before" and nothing is "after".
    EXPECT_EQ(path.beforeLast('.'), "Software\\Zoren\\App");
    EXPECT_EQ(path.afterLast('.'), "GUIStyle");
    EXPECT_EQ(TCString("abc").beforeLast('.'), "abc");
    EXPECT_EQ(TCString("abc").afterLast('.'), "");
    EXPECT_EQ(TCString("a/b/c").substChar('/', '\\'), "a\\b\\c");
}

TEST(TCString, Numbers) {
    EXPECT_EQ(TCString(" 42 ").asInt(), 42);
    EXPECT_EQ(TCString("-17").asInt(), -17);
    // With base 16, a "0x" prefix is accepted: 0x1F = 31.
    EXPECT_EQ(TCString("0x1F").asInt(16), 31);
    EXPECT_EQ(TCString("ff").asUInt(16), 255u);
    EXPECT_EQ(TCString("C0800024").asUInt(16), 0xC0800024u);
    // Trailing non-digits fail the whole parse, so the default -1 is returned rather than 12.
    EXPECT_EQ(TCString("12abc").asInt(10, -1), -1);
    EXPECT_EQ(TCString("").asInt(10, 7), 7);
    EXPECT_EQ(TCString("-1").asUInt(10, 5), 5u);
    // 99999999999 is outside the int32 range, so the default 3 is returned.
    EXPECT_EQ(TCString("99999999999").asInt(10, 3), 3);
    EXPECT_EQ(TCString("9223372036854775807").asInt64(), INT64_MAX);
    int32_t v = 0;
    EXPECT_FALSE(TCString("x1").asInt(&v));
    EXPECT_TRUE(TCString("123").asInt(&v));
    EXPECT_EQ(v, 123);
    // Formatting in base 16 gives uppercase digits with no prefix.
    EXPECT_EQ(TCString(int64_t(255), 16), "FF");
    EXPECT_EQ(TCString(int64_t(-5), 10), "-5");
}

TEST(TCString, BuffersAndBase64) {
    unsigned char buf[4];
    // Hex pairs may be separated by ':' or a space, and the return value is the number of bytes
    // filled. buf starts uninitialised, so buf[3] == 0 shows that the unused tail is zeroed.
    EXPECT_EQ(TCString("0A:ff 10").asBuffer(buf, sizeof buf), 3);
    EXPECT_EQ(buf[0], 0x0A);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(buf[2], 0x10);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(TCString("0AZ").asBuffer(buf, sizeof buf), -1);
    // Five bytes of input into four bytes of room stops at capacity and returns 4.
    EXPECT_EQ(TCString("0102030405").asBuffer(buf, sizeof buf), 4);

    // Lengths 0 to 4 cover each Base64 padding case, and "Привет" covers multibyte UTF-8 input.
    for (const char* t : {"", "f", "fo", "foo", "foob", "Привет"}) {
        const TCString enc = TCString(t).toBase64();
        std::string dec;
        ASSERT_TRUE(enc.fromBase64(dec)) << t;
        EXPECT_EQ(dec, t);
    }
    EXPECT_EQ(TCString("foob").toBase64(), "Zm9vYg==");
    std::string out;
    EXPECT_FALSE(TCString("Zm9v!").fromBase64(out));
    char small[2];
    size_t n = sizeof small;
    // "Zm9v" decodes to 3 bytes, which do not fit the 2-byte buffer; n passes in the capacity.
    EXPECT_FALSE(TCString("Zm9v").fromBase64(small, &n));
}

TEST(TCString, AttachedObjectAndUtf16) {
    int x = 5;
    TCString s("a");
    s.setObject(&x);
    EXPECT_EQ(s.objectAs<int>(), &x);
    TCString c(s);
    EXPECT_EQ(c.object(), s.object());
    // 😀 lies outside the BMP, so in UTF-16 it becomes a surrogate pair.
    EXPECT_EQ(TCString("Ключ €😀").toUtf16(), u"Ключ €😀");
    EXPECT_EQ(TCString::fromUtf16(u"Ключ €😀"), "Ключ €😀");
    char16_t w[4];
    // The size 4 counts the terminator, so only three letters fit, and the return value is the
    // number of letters converted.
    EXPECT_EQ(ch2wc("абвгд", w, 4), 3);
    EXPECT_EQ(std::u16string(w), u"абв");
}

// Every length of encoding at its edges; a surrogate without its partner
// becomes U+FFFD, and the text around it stays.
TEST(TCString, Utf16ToUtf8AtTheEdges) {
    // The rows hit the last code point of each UTF-8 length and the first of the next, e.g. U+07FF
    // → DF BF and U+0800 → E0 A0 80.
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {std::u16string(u"a\xD800"), "a\xEF\xBF\xBD"},  // a high surrogate at the end
        {std::u16string(u"\xD800"
                        u"b"),
         "\xEF\xBF\xBD"
         "b"},                                                                    // followed by no low one
        {std::u16string(u"\xDC00\xD83D\xDE00"), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // a low one first
    };
    for (const Case& c : cases) EXPECT_EQ(TCString::fromUtf16(c.in).str(), c.out);
}

TEST(TCString, Utf8CopyCutKeepsWholeCharacters) {
    // "Ж" is 2 bytes, "€" is 3 bytes, "😀" is 4 bytes.
    struct Case {
        const char* in;
        size_t size;
        const char* out;
    };
    // size is the buffer size including the NUL, and a character that does not fit whole is
    // dropped: "Жук" with size 3 keeps Ж (2 bytes) plus the NUL.
    const Case cases[] = {
        {"abc", 4, "abc"}, {"abc", 3, "ab"},
        {"abc", 1, ""},    {"Жук", 3, "Ж"},  // the second 2-byte character does not fit
        {"Жук", 5, "Жу"},  {"a€", 4, "a"},   // 1 + 3 bytes need 5 with the NUL
        {"a€", 5, "a€"},   {"😀x", 4, ""},
        {"😀x", 5, "😀"},    {"", 1, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        // Filling the buffer with 'Z' lets the check on buf[c.size] catch a write past the given
        // size.
        std::memset(buf, 'Z', sizeof buf);
        const size_t n = zrx_utf8::copyCut(c.in, buf, c.size);
        EXPECT_STREQ(buf, c.out) << c.in << " / " << c.size;
        EXPECT_EQ(n, std::strlen(c.out)) << c.in << " / " << c.size;
        EXPECT_EQ(buf[c.size], 'Z') << "wrote past the buffer: " << c.in;
        // cutBytes takes the byte budget without the NUL, hence size - 1, and must agree with the
        // count copyCut returned.
        EXPECT_EQ(zrx_utf8::cutBytes(c.in, c.size - 1), n);
    }
    char untouched[2] = {'Z', 'Z'};
    // A zero size writes nothing, not even a NUL, and a null destination returns 0.
    EXPECT_EQ(zrx_utf8::copyCut("abc", untouched, 0), 0u);
    EXPECT_EQ(untouched[0], 'Z');
    EXPECT_EQ(zrx_utf8::copyCut("abc", nullptr, 8), 0u);
}
