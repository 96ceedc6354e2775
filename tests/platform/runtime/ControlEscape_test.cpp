#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/ControlEscape.h"

using namespace std::string_literals;

// What a terminal would act on shows as bytes: the C0 controls, DEL, the C1
// controls whether written as UTF-8 or as the single bytes an 8-bit
// terminal reads, and bytes of no UTF-8 sequence. Text in any script stays.
TEST(ControlEscape, WhatATerminalActsOnShowsAsBytes) {
    const struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"/home/user/h Текст €😀", "/home/user/h Текст €😀"},
        {"\x1b]52;c;ZWNobyBwd25lZAo=\a\x1b[2J:0", "\\x1b]52;c;ZWNobyBwd25lZAo=\\x07\\x1b[2J:0"},
        {"line\nnext\r\t\0end"s, "line\\x0anext\\x0d\\x09\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xc2\\x9b2J"},
        {"csi\x9b"
         "2J",
         "csi\\x9b2J"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"cut \xd0", "cut \\xd0"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"a\\x1b", "a\\\\x1b"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeControls(c.in), c.out) << c.out;
}
