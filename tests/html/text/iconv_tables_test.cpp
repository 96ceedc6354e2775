// Every code page whose tables were made from the C library's iconv, walked
// byte by byte (and every two-byte code) against that same iconv. Where a
// converter decodes otherwise on purpose, the difference is listed below with
// its reason; anything else that differs is a fault in a table.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "html/text/BuffConverterClasses.h"
#include "html/text/Buffer.h"
#include "html/text/CodePages.h"

namespace {

// The unit both decoders must give where there is no character, so that "nothing" compares equal
// on both sides.
constexpr char16_t Replacement = 0xFFFD;

// Owns one iconv descriptor for one charset and decodes short byte strings with it. It cannot be
// copied, because the destructor closes the descriptor and two copies would close it twice.
class Iconv {
public:
    // The target is UCS-4LE, so each character comes out as four little-endian bytes. iconv_open
    // returns iconv_t(-1) for a charset it does not know, and Known tests for that.
    explicit Iconv(const char* charset) : FCd(iconv_open("UCS-4LE", charset)) {}
    ~Iconv() {
        if (Known()) iconv_close(FCd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Known() const { return FCd != iconv_t(-1); }

    // The first character iconv makes of the bytes from its initial state;
    // U+FFFD when it makes none (an invalid or cut sequence) or one beyond
    // the Basic Multilingual Plane.
    char16_t First(const std::string& bytes) {
        // Returns the descriptor to its initial state, so a shift or escape state left by the
        // previous string (ISO-2022-CN's SO, for example) does not change how this one decodes.
        iconv(FCd, nullptr, nullptr, nullptr, nullptr);
        // iconv advances a non-const char pointer, so it works on a copy of the bytes.
        std::string in = bytes;
        // There is room for 16 characters, and only the first is read. If iconv stops early, for
        // lack of space or at a bad sequence, whatever it already wrote still counts.
        char out[64];
        char* ip = in.data();
        size_t il = in.size();
        char* op = out;
        size_t ol = sizeof out;
        // The flushing call runs only after a full success, writing out anything still pending at
        // the end of the input. After a failure (an invalid or cut sequence), only the characters
        // converted before the error remain in out.
        if (iconv(FCd, &ip, &il, &op, &ol) != size_t(-1)) iconv(FCd, nullptr, nullptr, &op, &ol);
        // Fewer than four bytes written means not even one whole character came out.
        if (op - out < 4) return Replacement;
        const auto* u = reinterpret_cast<const unsigned char*>(out);
        // Little-endian assembly: the bytes 41 00 00 00 give 0x41. The top byte is widened to
        // uint32_t before the shift by 24, so the shift cannot reach the sign bit of int.
        const uint32_t c = u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24;
        // Values above 0xFFFF do not fit one UTF-16 unit, so they count as U+FFFD.
        return c > 0xFFFF ? Replacement : char16_t(c);
    }

private:
    // Holds iconv_t(-1) when iconv_open failed.
    iconv_t FCd;
};

// The first unit the converter of the code page makes of each record; every
// record is followed by zeros, as the end of a buffer is.
std::vector<char16_t> firstUnits(int codePage, const std::vector<std::string>& records) {
    // Every record gets a 16-byte slot, so records must be at most 16 bytes long; resize would cut
    // longer ones. The longest used here are the eight-byte ISO-2022-CN records.
    constexpr size_t Stride = 16;
    std::string data;
    for (const auto& r : records) {
        std::string rec = r;
        // Zero padding puts a zero after every code, as at the end of a buffer, and keeps a cut
        // code from taking bytes from the next record.
        rec.resize(Stride, '\0');
        data += rec;
    }
    TBuffer b(data.data(), data.size(), codePage, u"");
    std::vector<char16_t> out;
    for (size_t i = 0; i < records.size(); ++i) {
        // Record i starts at byte i × 16: record 3 is read from byte 48.
        b.SetPosition(int(i * Stride));
        // Only the first UTF-16 unit the converter produces at that position is kept.
        out.push_back(b.NextChar());
    }
    return out;
}

// Sorted values as runs: "80-9F A4" (bytes in hexadecimal) or "1140-1149" (code pages).
std::string rangesText(const std::vector<int>& values, bool decimal = false) {
    std::string out;
    char buf[32];
    // Hexadecimal for bytes, decimal for code pages.
    const char* one = decimal ? "%s%d" : "%s%02X";
    const char* run = decimal ? "%s%d-%d" : "%s%02X-%02X";
    for (size_t i = 0; i < values.size();) {
        size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        // A separating space goes before every piece but the first. An empty vector gives "",
        // which the tests use to mean "no differences".
        if (j == i) snprintf(buf, sizeof buf, one, out.empty() ? "" : " ", values[i]);
        else snprintf(buf, sizeof buf, run, out.empty() ? "" : " ", values[i], values[j]);
        out += buf;
        i = j + 1;
    }
    return out;
}

// ---- single-byte code pages ------------------------------------------------

struct SingleBytePage {
    // -1 is listed too, so an unknown code page is also checked against ASCII.
    int codePage;
    const char* iconvName;  // null: iconv has no such page
    const char* differs;    // the bytes whose decoding differs from iconv's (or, without iconv, from ASCII)
    const char* reason;
};

// Every code page the generic single-byte converter serves. Without a name in
// iconv a page keeps ASCII below 0x80 and U+FFFD above.
const SingleBytePage SingleBytePages[] = {
    {-1, nullptr, "", "a code page the list does not know"},
    {0, "UTF-8", "80-FF", "the system's ANSI code page is UTF-8 here: a high byte alone is no character"},
    {1, "UTF-8", "80-FF", "the system's OEM code page is UTF-8 here: a high byte alone is no character"},
    {2, "MACINTOSH", "BD C6 DB F0",
     "Mac Roman in the first, pre-euro form of code page 10000: BD ohm sign, C6 increment, DB currency sign, F0 "
     "undefined"},
    {37, "IBM037", "", ""},
    {500, "IBM500", "", ""},
    {709, nullptr, "", "ASMO 449+: not in iconv"},
    {710, nullptr, "", "Arabic transparent: not in iconv"},
    {720, nullptr, "80-FF", "not in iconv: the table comes from Python's codecs"},
    {858, "IBM858", "", ""},
    {870, "IBM870", "", ""},
    {875, "IBM875", "", ""},
    {922, "IBM922", "AF", "the Estonian decoder: ISO 8859-1 with AF the overline"},
    {1026, "IBM1026", "", ""},
    {1047, "IBM1047", "", ""},
    {1140, "IBM1140", "", ""},
    {1141, "IBM1141", "", ""},
    {1142, "IBM1142", "", ""},
    {1143, "IBM1143", "", ""},
    {1144, "IBM1144", "", ""},
    {1145, "IBM1145", "", ""},
    {1146, "IBM1146", "", ""},
    {1147, "IBM1147", "", ""},
    {1148, "IBM1148", "", ""},
    {1149, "IBM1149", "", ""},
    {1250, "CP1250", "", ""},
    {1251, "CP1251", "", ""},
    {1252, "CP1252", "", ""},
    {1253, "CP1253", "", ""},
    {1254, "CP1254", "", ""},
    {1255, "CP1255", "", ""},
    {1256, "CP1256", "", ""},
    {1257, "CP1257", "", ""},
    {1258, "CP1258", "", ""},
    {1361, nullptr, "", "Johab is double-byte: a byte alone is no character"},
    {10001, nullptr, "", "Mac Japanese, double-byte: not in iconv"},
    {10002, nullptr, "", "Mac Traditional Chinese, double-byte: not in iconv"},
    {10003, nullptr, "", "Mac Korean, double-byte: not in iconv"},
    {10008, nullptr, "", "Mac Simplified Chinese, double-byte: not in iconv"},
    {12000, nullptr, "", "UTF-32: a byte alone is no character"},
    {12001, nullptr, "", "UTF-32: a byte alone is no character"},
    {20000, nullptr, "", "CNS Taiwan, double-byte: not in iconv"},
    {20001, nullptr, "", "TCA Taiwan, double-byte: not in iconv"},
    {20002, nullptr, "", "Eten Taiwan, double-byte: not in iconv"},
    {20003, nullptr, "", "IBM5550 Taiwan, double-byte: not in iconv"},
    {20004, nullptr, "", "TeleText Taiwan, double-byte: not in iconv"},
    {20005, nullptr, "", "Wang Taiwan, double-byte: not in iconv"},
    {20105, nullptr, "", "IA5 IRV of 1983: iconv has only the ASCII IRV of 1991"},
    {20106, "DIN_66003", "", ""},
    {20107, "SEN_850200_B", "", ""},
    {20108, "NS_4551-1", "", ""},
    {20127, "ANSI_X3.4-1968", "", ""},
    {20261, "T.61-8BIT", "", ""},
    {20269, "ISO_6937", "", ""},
    {20273, "IBM273", "", ""},
    {20277, "IBM277", "", ""},
    {20278, "IBM278", "", ""},
    {20280, "IBM280", "", ""},
    {20284, "IBM284", "", ""},
    {20285, "IBM285", "", ""},
    {20290, "IBM290", "", ""},
    {20297, "IBM297", "", ""},
    {20420, "IBM420", "", ""},
    {20423, "IBM423", "", ""},
    {20424, "IBM424", "", ""},
    {20833, nullptr, "", "IBM EBCDIC Korean extended: not in iconv"},
    {20838, nullptr, "", "IBM EBCDIC Thai: not in iconv"},
    {20871, "IBM871", "", ""},
    {20880, "IBM880", "", ""},
    {20905, "IBM905", "", ""},
    {20924, nullptr, "", "IBM EBCDIC Latin 1 with euro (IBM 924): not in iconv"},
    {20932, nullptr, "", "EUC-JP is multi-byte: a byte alone is no character"},
    {20936, nullptr, "", "GB 2312 is double-byte: a byte alone is no character"},
    {20949, nullptr, "", "Korean Wansung is double-byte: a byte alone is no character"},
    {21025, "IBM1025", "", ""},
    {21027, nullptr, "", "no published table"},
    {21866, "KOI8-U", "", ""},
    {28595, "ISO-8859-5", "", ""},
    {28596, "ISO-8859-6", "", ""},
    {28597, "ISO-8859-7", "A4-A5 AE D2 FF",
     "computed from the 1987 edition: A4, A5 and AE are byte + 0x2D0, D2 and FF U+FFFF (iconv has the 2003 edition)"},
    {28598, "ISO-8859-8", "AF FD-FE", "computed: AF is the overline, FD and FE (iconv: the direction marks) U+FFFD"},
    {28599, "ISO-8859-9", "", ""},
    {28601, "ISO-8859-11", "", ""},
    {28605, "ISO-8859-15", "", ""},
    {38598, "ISO-8859-8", "", ""},
    {50229, nullptr, "", "ISO-2022 Traditional Chinese: escape sequences, not byte by byte"},
    {50930, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50931, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50933, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50935, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50936, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50937, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {50939, nullptr, "", "EBCDIC with shifts into double-byte: not byte by byte"},
    {52936, nullptr, "", "HZ: escape sequences, not byte by byte"},
    {57002, nullptr, "", "ISCII: not in iconv"},
    {57003, nullptr, "", "ISCII: not in iconv"},
    {57004, nullptr, "", "ISCII: not in iconv"},
    {57005, nullptr, "", "ISCII: not in iconv"},
    {57006, nullptr, "", "ISCII: not in iconv"},
    {57007, nullptr, "", "ISCII: not in iconv"},
    {57008, nullptr, "", "ISCII: not in iconv"},
    {57009, nullptr, "", "ISCII: not in iconv"},
    {57010, nullptr, "", "ISCII: not in iconv"},
    {57011, nullptr, "", "ISCII: not in iconv"},
};

// For each listed page, decodes every byte from 1 to 255, one per record, so got[b - 1] is what
// byte b gives.
TEST(IconvTablesTest, SingleBytePagesDecodeAsIconv) {
    std::set<int> listed;
    for (const auto& page : SingleBytePages) {
        // Tags any failure in this pass with the code page.
        SCOPED_TRACE(page.codePage);
        listed.insert(page.codePage);
        std::vector<std::string> records;
        for (int b = 1; b < 256; ++b) records.push_back(std::string(1, char(b)));
        const auto got = firstUnits(page.codePage, records);
        std::vector<int> differs;
        // The host's iconv must know every name in the table; an unknown name stops the whole
        // test.
        if (page.iconvName) {
            Iconv cd(page.iconvName);
            ASSERT_TRUE(cd.Known()) << page.iconvName;
            for (int b = 1; b < 256; ++b)
                if (got[size_t(b - 1)] != cd.First(records[size_t(b - 1)])) differs.push_back(b);
        } else {
            // With no iconv name, the expectation is ASCII below 0x80 and U+FFFD above. A real
            // table therefore shows up as differing bytes, as with 720's "80-FF".
            for (int b = 1; b < 256; ++b)
                if (got[size_t(b - 1)] != (b < 0x80 ? char16_t(b) : Replacement)) differs.push_back(b);
        }
        // The text of differing bytes must match exactly. A new difference fails, and so does a
        // listed one that no longer happens; the page's reason is printed with the failure.
        EXPECT_EQ(rangesText(differs), page.differs) << page.reason;
    }
    // The table names every code page the generic single-byte converter serves.
    TBuffConvInfoList* infos = BuffConvInfos();
    ASSERT_NE(infos, nullptr);
    std::set<int> served;
    for (int i = 0; i < infos->Count(); ++i)
        if (infos->Items(i).Converter() == &BuffConvSingleByteClass) served.insert(infos->Items(i).CodePage());
    // std::set keeps both lists sorted, as rangesText needs. Decimal runs make the missing or
    // extra pages easy to read in a failure.
    EXPECT_EQ(rangesText(std::vector<int>(listed.begin(), listed.end()), true),
              rangesText(std::vector<int>(served.begin(), served.end()), true));
}

// ---- multi-byte code pages -------------------------------------------------

// What a converter gives, on purpose, where iconv gives something else.
enum class TKind {
    Replacement,  // U+FFFD where iconv has a character
    LeftOut,      // U+FFFD where iconv has a private-use value
    LeadValue,    // the lead byte's own value where iconv has none
    PrivateUse,   // a private-use value where iconv has none
    Other,        // another value
};

// An inclusive rectangle of lead and trail byte values.
struct TCodes {
    int leadLo, leadHi, trailLo, trailHi;
    bool has(int lead, int trail) const {
        return lead >= leadLo && lead <= leadHi && trail >= trailLo && trail <= trailHi;
    }
};

// One listed exception: the codes it covers, what the converter gives there, and the reason
// printed if it ever matches nothing.
struct Difference {
    TCodes codes;
    TKind kind;
    const char* reason;
};

// The prefix and suffix wrap each code, for example an escape sequence that selects a charset.
// codes is the rectangle of leads and trails the test walks.
struct MultiBytePage {
    const char* label;
    int codePage;
    const char* iconvName;
    std::string prefix, suffix;  // around each code, for the converter and iconv alike
    TCodes codes;
    std::vector<Difference> differences;
};

// A difference excuses a mismatch only inside its rectangle, and only when the two values fit its
// kind. For example, with LeadValue and lead 0x85, the converter must give U+0085 and iconv must
// give U+FFFD. Other accepts any pair.
bool explains(const Difference& d, int lead, int trail, char16_t got, char16_t want) {
    if (!d.codes.has(lead, trail)) return false;
    switch (d.kind) {
    case TKind::Replacement: return got == Replacement;
    case TKind::LeftOut: return got == Replacement && want >= 0xE000 && want <= 0xF8FF;
    case TKind::LeadValue: return got == lead && want == Replacement;
    case TKind::PrivateUse: return got >= 0xE000 && got <= 0xF8FF && want == Replacement;
    case TKind::Other: return true;
    }
    return false;
}

// Built once, on the first call, as a function-local static.
const std::vector<MultiBytePage>& multiBytePages() {
    static const std::vector<MultiBytePage> pages = {
        {"Shift-JIS",
         932,
         "CP932",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0x80, 0xFF, 0x00, 0xFF}, TKind::LeadValue, "an invalid or unmapped code gives its lead byte's own value"}}},
        {"GBK",
         936,
         "GBK",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0xA1, 0xA2, 0x40, 0xA0}, TKind::PrivateUse, "user-defined area from U+E4C6"},
          {{0xAA, 0xAF, 0xA1, 0xFE}, TKind::PrivateUse, "user-defined area from U+E000"},
          {{0xF8, 0xFE, 0xA1, 0xFE}, TKind::PrivateUse, "user-defined area from U+E234"}}},
        {"Unified Hangul Code",
         949,
         "UHC",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0xFE, 0xFE, 0xA1, 0xFE}, TKind::PrivateUse, "private row from U+E000"}}},
        {"Big5",
         950,
         "CP950",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0x80, 0x80, 0x00, 0xFF}, TKind::Replacement, "0x80 is no lead: U+FFFD, where iconv gives U+0080"},
          {{0xC6, 0xC6, 0xA1, 0xFE}, TKind::LeftOut, "C6A1-C6FE left out (iconv: private use)"},
          {{0xC8, 0xC8, 0x40, 0xFE}, TKind::LeftOut, "row C8 left out (iconv: private use)"}}},
        {"EUC-CN",
         51936,
         "EUC-CN",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0x80, 0x80, 0x00, 0xFF}, TKind::LeadValue, "0x80 is itself"}}},
        {"EUC-KR",
         51949,
         "EUC-KR",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0x81, 0xA0, 0x00, 0xFF},
           TKind::Replacement,
           "0x81-0xA0 are no leads: U+FFFD, where iconv gives C1 controls"}}},
        {"EUC-JP",
         51932,
         "EUC-JP",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0x80, 0x8D, 0x00, 0xFF}, TKind::Replacement, "no lead: U+FFFD, where iconv gives C1 controls"},
          {{0x90, 0xA0, 0x00, 0xFF}, TKind::Replacement, "no lead: U+FFFD, where iconv gives C1 controls"},
          {{0xF5, 0xFE, 0xA1, 0xFE}, TKind::PrivateUse, "user-defined area from U+E000"}}},
        {"EUC-JP, JIS X 0212",
         51932,
         "EUC-JP",
         "\x8F",
         "",
         {0xA1, 0xFE, 0xA1, 0xFE},
         {{{0xF5, 0xFE, 0xA1, 0xFE}, TKind::PrivateUse, "user-defined area from U+E3AC"}}},
        {"GB18030, two bytes",
         54936,
         "GB18030",
         "",
         "",
         {0x80, 0xFF, 0x00, 0xFF},
         {{{0xA2, 0xA9, 0x40, 0xFE}, TKind::LeftOut, "private-use codes outside GBK's user-defined areas"},
          {{0xD7, 0xD7, 0xFA, 0xFE}, TKind::LeftOut, "private-use codes outside GBK's user-defined areas"}}},
        {"ISO-2022-CN, CNS 11643 plane 1", 50227, "ISO-2022-CN", "\x1B$)G\x0E", "\x0F", {0x21, 0x7E, 0x21, 0x7E}, {}},
        {"ISO-2022-CN, CNS 11643 plane 2", 50227, "ISO-2022-CN", "\x1B$*H\x1BN", "", {0x21, 0x7E, 0x21, 0x7E}, {}},
        {"ISO-2022-CN, GB 2312", 50227, "ISO-2022-CN", "\x1B$)A\x0E", "\x0F", {0x21, 0x7E, 0x21, 0x7E}, {}},
    };
    return pages;
}

// Each page is walked over its whole rectangle. With leads 0x80-0xFF and trails 0x00-0xFF, that is
// 128 × 256 = 32768 records, in lead-major order.
TEST(IconvTablesTest, MultiBytePagesDecodeAsIconv) {
    for (const auto& page : multiBytePages()) {
        SCOPED_TRACE(page.label);
        Iconv cd(page.iconvName);
        ASSERT_TRUE(cd.Known()) << page.iconvName;
        std::vector<std::string> records;
        const TCodes& c = page.codes;
        for (int lead = c.leadLo; lead <= c.leadHi; ++lead)
            for (int trail = c.trailLo; trail <= c.trailHi; ++trail)
                records.push_back(page.prefix + char(lead) + char(trail) + page.suffix);
        const auto got = firstUnits(page.codePage, records);
        // Counts, for each listed difference, how many mismatches it explains; each count must end
        // above zero.
        std::vector<int> used(page.differences.size());
        // Groups the mismatches no listed difference explains by lead and kind, so each group is
        // reported once with its trails as ranges.
        std::map<std::pair<int, int>, std::vector<int>> unexplained;  // lead, kind → trails
        size_t i = 0;
        for (int lead = c.leadLo; lead <= c.leadHi; ++lead)
            for (int trail = c.trailLo; trail <= c.trailHi; ++trail, ++i) {
                const char16_t want = cd.First(records[i]);
                if (got[i] == want) continue;
                bool ok = false;
                // The first difference that explains a mismatch takes it; the loop stops as soon
                // as ok is set.
                for (size_t d = 0; d < page.differences.size() && !ok; ++d)
                    if (explains(page.differences[d], lead, trail, got[i], want)) ok = true, ++used[d];
                if (!ok) {
                    // Labels an unexplained mismatch by trying each kind over all bytes. LeftOut
                    // is tried before Replacement because it is the narrower of the two:
                    // Replacement accepts any U+FFFD from the converter.
                    int kind = int(TKind::Other);
                    for (TKind k : {TKind::LeftOut, TKind::Replacement, TKind::LeadValue, TKind::PrivateUse})
                        if (explains({{0, 0xFF, 0, 0xFF}, k, ""}, lead, trail, got[i], want)) {
                            kind = int(k);
                            break;
                        }
                    unexplained[{lead, kind}].push_back(trail);
                }
            }
        // Indexed by int(TKind), so these labels must stay in the enum's order.
        static const char* const kinds[] = {"U+FFFD", "U+FFFD for private use", "the lead's value", "private use",
                                            "other"};
        for (const auto& [key, trails] : unexplained) {
            const int lead = key.first;
            // Recovers the record index of the group's first trail. With leadLo 0x80, trailLo 0
            // and 256 trails per lead, lead 0x81 with trail 0x40 is record 1 × 256 + 0x40 = 320.
            const size_t at =
                size_t(lead - c.leadLo) * size_t(c.trailHi - c.trailLo + 1) + size_t(trails[0] - c.trailLo);
            ADD_FAILURE() << std::hex << "lead " << lead << ", trails " << rangesText(trails) << " give "
                          << kinds[key.second] << ": first " << unsigned(got[at]) << ", iconv "
                          << unsigned(cd.First(records[at]));
        }
        // A listed difference that explains nothing fails, so the list cannot keep entries that no
        // longer apply.
        for (size_t d = 0; d < used.size(); ++d)
            EXPECT_GT(used[d], 0) << "listed difference explains nothing: " << page.differences[d].reason;
    }
}

// The four-byte codes of the Basic Multilingual Plane part, through the range table.
TEST(IconvTablesTest, Gb18030FourByteCodesDecodeAsIconv) {
    Iconv cd("GB18030");
    ASSERT_TRUE(cd.Known());
    std::vector<std::string> records;
    // Each index is split into four digits, with the two outer bytes running from 0x81 and the two
    // between from 0x30. There are 12600 codes (10 × 126 × 10) per first byte, 1260 per second and
    // 10 per third. Index 0 gives 81 30 81 30, and index 12600 gives 82 30 81 30.
    for (int index = 0; index < 39420; ++index)
        records.push_back(std::string{char(0x81 + index / 12600), char(0x30 + index / 1260 % 10),
                                      char(0x81 + index / 10 % 126), char(0x30 + index % 10)});
    const auto got = firstUnits(54936, records);
    std::vector<int> differs;
    for (size_t i = 0; i < records.size(); ++i)
        if (got[i] != cd.First(records[i])) differs.push_back(int(i));
    // Mismatches are reported as decimal index ranges.
    EXPECT_EQ(rangesText(differs, true), "");
}

}  // namespace
