// Loading documents into the viewer: the load sequence and its events, the
// entry points, files and pictures, the place shown afterwards, and what a
// failed load leaves.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "html/text/Buffer.h"
#include "html/viewer/ViewerFixture.h"
#include "platform/framework/Streams.h"
#include "platform/runtime/Utf16.h"
#include "support/ProgramLanguage.h"
#include "support/TempDir.h"

namespace viewertest {
namespace {

using ViewerLoading = ViewerTest;

// TempDir paths and the Cyrillic literals are UTF-8, while the viewer takes UTF-16 names and
// compares UTF-16 sources.
std::u16string u16(const std::string& s) { return zrx_utf8::toUtf16(s); }

TEST_F(ViewerLoading, EventsOfALoadInOrder) {
    TestViewer* v = makeViewer();
    std::vector<std::string> events;
    v->SetOnProcessing([&](TObject* s, bool on) {
        EXPECT_EQ(s, v);
        events.push_back(on ? "processing on" : "processing off");
    });
    v->SetOnProgress([&](TObject*, TProgressStage stage, int percent) {
        events.push_back(stage == psStarting ? "progress start " + std::to_string(percent)
                         : stage == psEnding ? "progress end " + std::to_string(percent)
                                             : "progress");
    });
    // Each load first stops any sound: an empty source, loop 1 and terminate set.
    v->SetOnSoundRequest([&](TObject*, const std::u16string& src, int32_t loop, bool terminate) {
        EXPECT_TRUE(src.empty());
        EXPECT_EQ(loop, 1);
        EXPECT_TRUE(terminate);
        events.push_back("sound stopped");
    });
    v->SetOnParseBegin([&](TObject*, std::unique_ptr<TBuffer>& source) {
        ASSERT_TRUE(source);
        // The parse-begin handler runs with the viewer already processing and drawing suppressed.
        EXPECT_TRUE(v->IsProcessing());
        EXPECT_TRUE(v->ViewerState() & vsSet(vsDontDraw));
        events.push_back("parse begin");
        // What the parser does for <meta http-equiv="refresh" content="5; URL=next.htm">.
        v->HtmlMeta(v, u"Refresh", u"", u"5; URL=next.htm");
    });
    v->SetOnParseEnd([&](TObject*) { events.push_back("parse end"); });
    v->SetOnMeta([&](TObject*, const std::u16string& httpEq, const std::u16string&, const std::u16string&) {
        events.push_back("meta " + std::string(httpEq.begin(), httpEq.end()));
    });
    v->OnMetaRefresh = [&](TObject*, int32_t delay, const std::u16string& url) {
        // The refresh request is held until the load is over, so the handler sees the viewer idle.
        EXPECT_FALSE(v->IsProcessing());
        events.push_back("refresh " + std::to_string(delay) + " " + std::string(url.begin(), url.end()));
    };
    v->LoadFromString(u"<p>text", u"page.htm");
    // The parse itself reports its progress once for so short a page.
    const std::vector<std::string> want = {"processing on",  "progress start 0",  "sound stopped", "parse begin",
                                           "meta Refresh",   "progress",          "parse end",     "progress end 100",
                                           "processing off", "refresh 5 next.htm"};
    // The meta from inside parse begin comes before the single parse progress tick, and the
    // refresh comes after processing off.
    EXPECT_EQ(events, want);
    EXPECT_FALSE(v->IsProcessing());
    EXPECT_FALSE(v->ViewerState() & vsSet(vsDontDraw));
    EXPECT_EQ(v->CurrentFile(), u"page.htm");
    EXPECT_EQ(v->CurrentFileType(), HTMLType);
    EXPECT_EQ(v->DocumentSource(), u"<p>text");
    // A string load reports code page 1200, the one for UTF-16 text.
    EXPECT_EQ(v->DocumentCodePage(), 1200);

    // A failed load raises no refresh, and everything it started is undone.
    events.clear();
    // A throwing parse-end handler fails the load, while parse begin still asks for a refresh.
    v->SetOnParseEnd([&](TObject*) { throw EhtException("layout failed"); });
    EXPECT_THROW(v->LoadFromString(u"<p>again", u"page.htm"), EhtException);
    // The failed load still ends its progress once and turns processing off last, and the refresh
    // it was asked for is never raised.
    EXPECT_EQ(events.back(), "processing off");
    EXPECT_EQ(std::count(events.begin(), events.end(), "progress end 100"), 1);
    EXPECT_FALSE(v->IsProcessing());
    EXPECT_FALSE(v->ViewerState() & vsSet(vsDontDraw));
    // The viewer takes the next load.
    v->SetOnParseEnd(nullptr);
    v->SetOnParseBegin(nullptr);
    v->LoadFromString(u"<p>third", u"page.htm");
    EXPECT_EQ(v->DocumentSource(), u"<p>third");
}

TEST_F(ViewerLoading, RefreshRequestsByTheirContent) {
    TestViewer* v = makeViewer();
    // A delay of -1 means no OnMetaRefresh at all; the http-equiv is matched in any letter case
    // and the URL keeps its case.
    const struct {
        const char16_t* httpEq;
        const char16_t* content;
        int32_t delay;  // -1: no event
        const char16_t* url;
    } cases[] = {
        {u"refresh", u"5; URL=next.htm", 5, u"next.htm"},
        {u"REFRESH", u"7;url=Other.htm", 7, u"Other.htm"},
        {u"refresh", u"0", 1, u""},
        {u"refresh", u" 3 ", 3, u""},
        {u"refresh", u"soon; url=x.htm", -1, u""},
        {u"refresh", u"", -1, u""},
        {u"refresh", u"-2", -1, u""},
        {u"expires", u"5", -1, u""},
    };
    for (const auto& c : cases) {
        // Reset for each case so that a case that raises nothing is not judged by the previous
        // case's values.
        int32_t delay = -1;
        std::u16string url;
        v->OnMetaRefresh = [&](TObject*, int32_t d, const std::u16string& u) {
            delay = d;
            url = u;
        };
        v->SetOnParseBegin([&](TObject*, std::unique_ptr<TBuffer>&) { v->HtmlMeta(v, c.httpEq, u"", c.content); });
        v->LoadFromString(u"x");
        EXPECT_EQ(delay, c.delay) << std::string(c.content, c.content + std::char_traits<char16_t>::length(c.content));
        EXPECT_EQ(url, c.url);
    }
}

TEST_F(ViewerLoading, LoadsStartedDuringALoadAreIgnored) {
    TestViewer* v = makeViewer();
    int nested = 0;
    // Every load entry point, Clear and Relayout are tried from inside the outer load; none runs,
    // or parse end would be reached a second time and the inner document would be shown.
    v->SetOnParseEnd([&](TObject*) {
        ++nested;
        v->LoadFromString(u"inner", u"inner.htm");
        v->LoadFromDocument(std::make_unique<TBuffer>(u"inner", u"", 1200), u"inner.htm");
        v->LoadTextFromString(u"inner");
        v->Clear();
        v->Relayout();
    });
    v->LoadFromString(u"outer", u"outer.htm");
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(v->CurrentFile(), u"outer.htm");
    EXPECT_EQ(v->DocumentSource(), u"outer");
}

TEST_F(ViewerLoading, ParseBeginMayReplaceTheSource) {
    TestViewer* v = makeViewer();
    // Whatever buffer parse begin leaves in source is what gets parsed and kept as the document
    // source.
    v->SetOnParseBegin(
        [](TObject*, std::unique_ptr<TBuffer>& source) { source = std::make_unique<TBuffer>(u"replaced", u"", 1200); });
    v->LoadFromString(u"original");
    EXPECT_EQ(v->DocumentSource(), u"replaced");
    // A handler that takes the source away fails the load cleanly.
    v->SetOnParseBegin([](TObject*, std::unique_ptr<TBuffer>& source) { source.reset(); });
    // With the source taken away the load fails with EhtException, processing is turned off, and
    // no old source is left behind.
    EXPECT_THROW(v->LoadFromString(u"gone"), EhtException);
    EXPECT_FALSE(v->IsProcessing());
    EXPECT_TRUE(v->DocumentSource().empty());
}

TEST_F(ViewerLoading, RefusedDocumentTypesAndMissingBuffers) {
    TestViewer* v = makeViewer();
    v->LoadFromString(u"kept", u"kept.htm");
    // The image type is refused through both entry points, as is a missing buffer; none of them
    // touches the shown document.
    EXPECT_THROW(v->LoadFromDocument(std::make_unique<TBuffer>(u"x", u"", 1200), u"", ImgType), EhtException);
    EXPECT_THROW(v->LoadFromString(u"x", u"", ImgType), EhtException);
    EXPECT_THROW(v->LoadFromDocument(nullptr, u"x.htm"), EhtException);
    EXPECT_FALSE(v->IsProcessing());
    EXPECT_EQ(v->CurrentFile(), u"kept.htm");
    EXPECT_EQ(v->DocumentSource(), u"kept");
}

TEST_F(ViewerLoading, TheLoadCursorIsAlwaysPutBack) {
    TestViewer* v = makeViewer();
    TCursor during = crDefault;
    // The parse-end handler records the screen cursor as it is in the middle of the load.
    v->SetOnParseEnd([&](TObject*) { during = Screen->Cursor(); });
    // The default load cursor is the hourglass while loading, and the cursor from before the load
    // is put back afterwards.
    Screen->SetCursor(crCross);
    v->LoadFromString(u"x");
    EXPECT_EQ(during, crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crCross);

    // crDefault leaves the screen's cursor alone; crNone hides it for the load only.
    v->SetLoadCursor(crDefault);
    v->LoadFromString(u"x");
    EXPECT_EQ(during, crCross);
    EXPECT_EQ(Screen->Cursor(), crCross);
    // crNone replaces the screen cursor for the load's duration only.
    v->SetLoadCursor(crNone);
    v->LoadFromString(u"x");
    EXPECT_EQ(during, crNone);
    EXPECT_EQ(Screen->Cursor(), crCross);

    // Also when the load fails.
    v->SetLoadCursor(crHourGlass);
    // A failing load still puts back the cursor it changed.
    v->SetOnParseEnd([&](TObject*) { throw EhtException("no"); });
    EXPECT_THROW(v->LoadFromString(u"x"), EhtException);
    EXPECT_EQ(Screen->Cursor(), crCross);
}

TEST_F(ViewerLoading, SameReferenceKeepsThePlaceAndAnotherStartsAtTheTop) {
    TestViewer* v = makeViewer(300, 200);
    // A fixed height of 2000 whatever the width, in a 200-high panel.
    v->Doc().Height = [](int32_t) { return 2000; };
    v->LoadFromString(u"page", u"page.htm");
    ASSERT_EQ(v->MaxVertical(), 2000);
    v->ScrollTo(500);
    // The same file name again keeps place 500; another name starts at 0.
    v->LoadFromString(u"page", u"page.htm");
    EXPECT_EQ(v->VScrollBarPosition(), 500);
    EXPECT_EQ(v->SectionList()->YOff, 500);
    v->LoadFromString(u"page", u"other.htm");
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    v->ScrollTo(500);
    // A string without a name is a new document every time.
    v->LoadFromString(u"page");
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    // The same document, now shorter: the place is kept within it.
    v->LoadFromString(u"page", u"page.htm");
    // At 1700 of a 2000 page; the page then shrinks to 1000, whose last place is 1000 - 200 = 800,
    // so the kept place is clamped to 800.
    v->ScrollTo(1700);
    v->Doc().Height = [](int32_t) { return 1000; };
    v->LoadFromString(u"page", u"page.htm");
    EXPECT_EQ(v->VScrollBarPosition(), 1000 - 200);
    EXPECT_EQ(v->SectionList()->YOff, 1000 - 200);
}

TEST_F(ViewerLoading, DestinationIsFoundInAnyLetterCase) {
    TestViewer* v = makeViewer(300, 200);
    v->Doc().Area = 300 * 100;
    // An id named Chapter at 700 is registered once the parse ends; the fragment CHAPTER still
    // finds it, and CurrentFile drops the fragment.
    v->SetOnParseEnd([&](TObject*) { v->NameList()->AddObject(u"Chapter", new FixedId(u"Chapter", 700)); });
    v->LoadFromString(u"page", u"doc.htm#CHAPTER");
    EXPECT_EQ(v->CurrentFile(), u"doc.htm");
    EXPECT_EQ(v->VScrollBarPosition(), 700);
    v->ScrollTo(0);
    // PositionTo accepts a leading hash; an unknown name, an empty string and a bare hash all
    // return false.
    EXPECT_TRUE(v->PositionTo(u"#chapter"));
    EXPECT_EQ(v->VScrollBarPosition(), 700);
    EXPECT_FALSE(v->PositionTo(u"missing"));
    EXPECT_FALSE(v->PositionTo(u""));
    EXPECT_FALSE(v->PositionTo(u"#"));
    // The PositionTo that succeeded put its file and fragment at the front of Visited, as it was
    // asked for.
    EXPECT_EQ(v->Visited().front(), u"doc.htm#chapter");
    // A destination that is not there shows a new document from the top.
    v->ScrollTo(300);
    // A fragment with no matching id shows the new file from its top.
    v->LoadFromString(u"page", u"next.htm#nowhere");
    EXPECT_EQ(v->CurrentFile(), u"next.htm");
    EXPECT_EQ(v->VScrollBarPosition(), 0);
}

TEST_F(ViewerLoading, PositionsBeyondSixteenBitsRoundTrip) {
    TestViewer* v = makeViewer(300, 200);
    v->Doc().Height = [](int32_t) { return 200000; };
    v->LoadFromString(u"tall");
    ASSERT_EQ(v->MaxVertical(), 200000);
    v->ScrollTo(100000);
    // Position is a section index and an offset; index 0 means the offset from the page top, and
    // 100000, past 65535, comes back whole.
    const ThvPosition pos = v->Position();
    EXPECT_EQ(pos, (ThvPosition{0, 100000}));
    v->ScrollTo(0);
    v->SetPosition(pos);
    EXPECT_EQ(v->VScrollBarPosition(), 100000);
    EXPECT_EQ(v->SectionList()->YOff, 100000);

    // A place inside a section of the position list follows the section.
    std::vector<std::unique_ptr<FixedSection>> sections;
    // A section at 70000 added to the position list is index 1, so {1, 5000} means 70000 + 5000 =
    // 75000.
    sections.push_back(std::make_unique<FixedSection>(v->SectionList(), 70000));
    v->SectionList()->AddSectionToPositionList(sections.back().get());
    v->SetPosition({1, 5000});
    EXPECT_EQ(v->VScrollBarPosition(), 75000);
    v->SetPosition({2, 0});  // no such section: nothing moves
    EXPECT_EQ(v->VScrollBarPosition(), 75000);
    // An offset past the end is clamped to the last place, 200000 - 200.
    v->SetPosition({0, 250000});  // beyond the end: the last place
    EXPECT_EQ(v->VScrollBarPosition(), 200000 - 200);
    // The list is emptied while the sections it points at still exist, before the vector destroys
    // them.
    v->SectionList()->PositionList->Clear();
}

TEST_F(ViewerLoading, FilesLoadWithTheirAbsoluteNameAndHistory) {
    zrxtest::TempDir dir;
    const std::string a = dir.str() + "/a.htm", b = dir.str() + "/b.htm";
    // The first file has no byte-order mark; the second starts with the UTF-8 one.
    std::ofstream(a) << "<p>Перший";
    std::ofstream(b) << "\xEF\xBB\xBF<p>Другий";
    TestViewer* v = makeViewer();
    v->SetHistoryMaxCount(5);
    int changes = 0;
    v->SetOnHistoryChange([&](TObject*) { ++changes; });
    v->LoadFromFile(u16(a));
    EXPECT_EQ(v->CurrentFile(), u16(a));
    EXPECT_EQ(v->DocumentSource(), u"<p>Перший");
    // Load takes a name with a fragment; the history lists the newest first, and each new file
    // raised one history change.
    v->Load(u16(b) + u"#top");
    EXPECT_EQ(v->CurrentFile(), u16(b));
    EXPECT_EQ(v->DocumentSource(), u"<p>Другий");  // read after its byte-order mark
    // 65001 is the UTF-8 code page, taken from the mark.
    EXPECT_EQ(v->DocumentCodePage(), 65001);
    ASSERT_EQ(v->History()->Count(), 2);
    EXPECT_EQ(v->History()->GetItem(0)->Url, u16(b));
    EXPECT_EQ(v->History()->GetItem(1)->Url, u16(a));
    EXPECT_EQ(changes, 2);
    // The same file again makes no entry; Reload shows it at the same place.
    v->Reload();
    // Reload of the current file adds no entry; loading a as text is a new entry, so there are
    // three.
    EXPECT_EQ(v->History()->Count(), 2);
    v->LoadTextFile(u16(a));
    EXPECT_EQ(v->CurrentFileType(), TextType);
    EXPECT_EQ(v->History()->Count(), 3);
}

TEST_F(ViewerLoading, MissingFileLeavesTheShownPage) {
    zrxtest::TempDir dir;
    TestViewer* v = makeViewer();
    v->SetHistoryMaxCount(5);
    v->LoadFromString(u"old page", u"old.htm");
    const std::u16string missing = u16(dir.str()) + u"/missing.htm";
    // The error names the full path of the missing file.
    try {
        v->LoadFromFile(missing);
        FAIL() << "no error";
    } catch (const EhtLoadError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.str() + "/missing.htm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(v->CurrentFile(), u"old.htm");
    EXPECT_EQ(v->DocumentSource(), u"old page");
    // The string load made no history entry and the failed load added none.
    EXPECT_EQ(v->History()->Count(), 0);
    EXPECT_FALSE(v->IsProcessing());
    // A folder is no document either.
    EXPECT_THROW(v->LoadFromFile(u16(dir.str())), EhtLoadError);
    // A folder name also fails with EhtLoadError and keeps the shown document.
    EXPECT_EQ(v->CurrentFile(), u"old.htm");
}

// The message about a missing file is in the interface language, as its
// box's title is.
TEST_F(ViewerLoading, MissingFileIsToldInTheInterfaceLanguage) {
    zrxtest::TempDir dir;
    const struct {
        int language;
        const char* text;
    } cases[] = {
        {ZRN_LANG_RUSSIAN, "Не удается найти '"},
        {ZRN_LANG_ENGLISH, "Can't locate '"},
        {ZRN_LANG_UKRAINIAN, "Не вдається знайти '"},
    };
    for (const auto& c : cases) {
        // The language object sets the interface language for this iteration only.
        zrxtest::ProgramLanguage inLanguage(c.language);
        TestViewer* v = makeViewer();
        try {
            v->LoadFromFile(u16(dir.str()) + u"/missing.htm");
            ADD_FAILURE() << "no error";
        } catch (const EhtLoadError& e) {
            // The message is the language's prefix, the path, then a closing quote and full stop.
            EXPECT_EQ(std::string(e.what()), c.text + dir.str() + "/missing.htm'.");
        }
    }
}

TEST_F(ViewerLoading, PictureFileShowsAsAPageOfOneImageFromItsStream) {
    zrxtest::TempDir dir;
    // The name holds an ampersand, a quote and angle brackets, which must be escaped in the
    // generated markup.
    const std::string name = dir.str() + "/a&b\"<c>.png";
    TBitmap picture(4, 3);
    ASSERT_TRUE(picture.SaveToFile(name));
    TestViewer* v = makeViewer();
    int handlerCalls = 0;
    v->SetOnImageRequest([&](TObject*, const std::u16string&, TStream*&) { ++handlerCalls; });
    TStream* during = nullptr;
    std::vector<uint8_t> head;
    // During the load the viewer itself answers the request for the picture's own name with a
    // stream of the file's bytes, checked by its first four.
    v->SetOnParseEnd([&](TObject*) {
        v->SectionList()->GetImage(v, u16(name), during);
        if (during) {
            head.resize(4);
            during->SetPosition(0);
            during->Read(head.data(), 4);
        }
    });
    // LoadImageFile builds a page of one img element naming the file and loads it as HTML.
    v->LoadImageFile(u16(name));
    // The name is text in the markup, whatever characters it holds.
    EXPECT_EQ(v->DocumentSource(), u"<img src=\"" + u16(dir.str()) + u"/a&amp;b&quot;&lt;c&gt;.png\">");
    EXPECT_EQ(v->CurrentFile(), u16(name));
    EXPECT_EQ(v->CurrentFileType(), HTMLType);
    ASSERT_NE(during, nullptr);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
    // The application's handler was never asked during the load.
    EXPECT_EQ(handlerCalls, 0);
    // Afterwards the application's handler answers again.
    TStream* after = nullptr;
    // Any other name goes to the application's handler, which leaves the stream null here.
    v->SectionList()->GetImage(v, u"other.png", after);
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(handlerCalls, 1);
}

TEST_F(ViewerLoading, StreamsStringsAndText) {
    TestViewer* v = makeViewer();
    // Six bytes: the UTF-16 little-endian mark and two characters; the load reads from the start
    // despite position 4, so it sees the mark.
    TMemoryStream stream("\xFF\xFEh\0i\0", 6);
    stream.SetPosition(4);  // read from its start whatever its position
    v->LoadFromStream(&stream, u"s.htm");
    EXPECT_EQ(v->DocumentSource(), u"hi");
    EXPECT_EQ(v->DocumentCodePage(), 1200);
    // A null stream loads nothing and keeps the previous file.
    v->LoadFromStream(nullptr, u"none.htm");
    EXPECT_EQ(v->CurrentFile(), u"s.htm");

    TStringList lines{"<p>one", "<p>два"};
    v->LoadStrings(lines, u"l.htm");
    // LoadStrings ends each line, the last too, with CR LF.
    EXPECT_EQ(v->DocumentSource(), u"<p>one\r\n<p>два\r\n");
    EXPECT_EQ(v->CurrentFile(), u"l.htm");
    v->LoadTextStrings(lines);
    EXPECT_EQ(v->CurrentFileType(), TextType);
    EXPECT_TRUE(v->CurrentFile().empty());
    const char16_t text[] = u"<b>bold</b> and more";
    // Only the first 11 characters are taken, exactly the text up to and including the closing b
    // tag.
    v->LoadFromBuffer(text, 11, u"b.htm");
    EXPECT_EQ(v->DocumentSource(), u"<b>bold</b>");
    // A null buffer gives an empty document.
    v->LoadFromBuffer(nullptr, 5);
    EXPECT_TRUE(v->DocumentSource().empty());
}

TEST_F(ViewerLoading, QuirksModeByTypeAndSetting) {
    TestViewer* v = makeViewer();
    // qmQuirks puts plain HTML in quirks mode, and the section list follows; text and XHTML ignore
    // the setting.
    v->SetQuirksMode(qmQuirks);
    v->LoadFromString(u"x");
    EXPECT_TRUE(v->UseQuirksMode());
    EXPECT_TRUE(v->SectionList()->UseQuirksMode());
    // Text and XHTML are always in standards mode.
    v->LoadTextFromString(u"x");
    EXPECT_FALSE(v->UseQuirksMode());
    v->LoadFromString(u"x", u"", XHtmlType);
    EXPECT_FALSE(v->UseQuirksMode());
    v->SetQuirksMode(qmStandards);
    v->LoadFromString(u"x");
    EXPECT_FALSE(v->SectionList()->UseQuirksMode());
}

TEST_F(ViewerLoading, ClearEmptiesTheViewer) {
    TestViewer* v = makeViewer(300, 200);
    v->Doc().Area = 300 * 100;
    v->SetBase(u"http://base/");
    // Counts sound requests: the load stops sound once and Clear once more, giving 2.
    int sounds = 0;
    v->SetOnSoundRequest([&](TObject*, const std::u16string&, int32_t, bool) { ++sounds; });
    v->LoadFromString(u"page", u"page.htm");
    v->ScrollTo(400);
    // The page is taller than the panel, so a scroll bar shows before Clear.
    ASSERT_TRUE(v->VScrollBar()->Visible());
    v->Clear();
    EXPECT_TRUE(v->CurrentFile().empty());
    EXPECT_TRUE(v->DocumentSource().empty());
    EXPECT_TRUE(v->Base().empty());
    EXPECT_EQ(v->MaxVertical(), 0);
    EXPECT_EQ(v->SectionList()->YOff, 0);
    EXPECT_FALSE(v->VScrollBar()->Visible());
    EXPECT_FALSE(v->HScrollBar()->Visible());
    EXPECT_EQ(sounds, 2);
    // After Clear the document code page goes back to the viewer's own.
    EXPECT_EQ(v->DocumentCodePage(), v->CodePage());
}

// The parse asks the viewer that loads the page for its linked sheets.
TEST_F(ViewerLoading, TheParseAsksTheViewer) {
    auto* v = makeViewer();
    std::vector<std::u16string> requested;
    // The request names the viewer as sender; a null stream makes the parse go on without the
    // sheet.
    v->OnhtStreamRequest = [&](TObject* sender, const std::u16string& src, TStream*& stream) {
        EXPECT_EQ(sender, v);
        requested.push_back(src);
        stream = nullptr;  // not to be had: the sheet is left out
    };
    v->LoadFromString(u"<html><head><link rel=\"stylesheet\" href=\"look.css\"></head><body><p>text</body></html>");
    // Exactly one request, with the href exactly as written in the page.
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0], u"look.css");
}

}  // namespace
}  // namespace viewertest
