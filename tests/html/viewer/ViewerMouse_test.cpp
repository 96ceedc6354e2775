// The viewer and the mouse on a real page: links hovered and clicked,
// selection by dragging, Shift-click and double click, the auto-scroll
// and middle-button scrolling, and the wheel.
#include <gtest/gtest.h>

#include <QDateTime>

#include <string>
#include <vector>

#include "html/layout/Images.h"
#include "html/viewer/ViewerInput.h"
#include "platform/framework/ExtCtrls.h"

namespace viewertest {
namespace {

using ViewerMouse = RealViewerTest;

const std::u16string LinkPage =
    u"<p>Plain words before <a href=\"next.htm\" target=\"main\">the link text</a> and plain words after.</p>";

TEST_F(ViewerMouse, ClickOnALinkRunsTheLinkAction) {
    THtmlViewer* v = showPage(LinkPage);
    std::vector<std::u16string> followed;
    v->OnHotSpotClick = [&](TObject* Sender, const std::u16string& SRC, bool& Handled) {
        EXPECT_EQ(Sender, v);
        followed.push_back(SRC);
        Handled = true;
    };
    const QPoint onLink = charPoint(v, posOf(v, u"link"));
    click(v, onLink);
    ASSERT_EQ(followed.size(), 1u);
    EXPECT_EQ(followed[0], u"next.htm");
    EXPECT_EQ(v->URL(), u"next.htm");
    EXPECT_EQ(v->Target(), u"main");
    EXPECT_EQ(v->LinkText(), u"the link text");
    EXPECT_EQ(v->SelLength(), 0);

    // Ctrl asks for a new window.
    click(v, onLink, Qt::ControlModifier);
    ASSERT_EQ(followed.size(), 2u);
    EXPECT_EQ(v->Target(), u"_blank");

    // A click on plain text follows nothing; with Shift a link is not followed either.
    click(v, charPoint(v, posOf(v, u"words")));
    click(v, onLink, Qt::ShiftModifier);
    EXPECT_EQ(followed.size(), 2u);
}

// A click gives the focus border at once, and the page keeps its lines:
// the room of the border is the same with and without the focus.
TEST_F(ViewerMouse, TheFocusBorderShowsAtOnceAndMovesNoLine) {
    std::u16string text;
    for (int i = 0; i < 60; ++i) text += u"words that wrap at the edge of the page ";
    THtmlViewer* v = showPage(u"<p>" + text + u"</p>", 300, 200);
    v->SetBorderStyle(htFocused);
    v->Reformat();
    painted(v);
    const int32_t height = v->MaxVertical();
    const int paintWidth = v->PaintPanel()->Width(), paintLeft = v->PaintPanel()->Left();
    EXPECT_EQ(v->BorderPanel()->BorderStyle(), bsNone);

    click(v, charPoint(v, posOf(v, u"wrap")));
    ASSERT_TRUE(v->Focused());
    EXPECT_EQ(v->BorderPanel()->BorderStyle(), bsSingle);
    // The page sits inside the border that now shows.
    EXPECT_GE(v->PaintPanel()->Left(), TPanel::BorderEdge);
    v->Reformat();
    painted(v);
    EXPECT_EQ(v->MaxVertical(), height);
    EXPECT_EQ(v->PaintPanel()->Width(), paintWidth);
    EXPECT_EQ(v->PaintPanel()->Left(), paintLeft);
}

TEST_F(ViewerMouse, HoverShowsTheLinkAndItsCursor) {
    THtmlViewer* v = showPage(LinkPage);
    std::vector<std::u16string> covered;
    v->OnHotSpotCovered = [&](TObject*, const std::u16string& SRC) { covered.push_back(SRC); };
    move(v, charPoint(v, posOf(v, u"link")));
    EXPECT_EQ(v->PaintPanel()->Cursor(), crHandPoint);
    EXPECT_TRUE(v->HoverTimer()->Enabled());
    move(v, charPoint(v, posOf(v, u"text")));  // the same link: no second report
    move(v, charPoint(v, posOf(v, u"after")));
    EXPECT_EQ(v->PaintPanel()->Cursor(), crIBeam);
    move(v, QPoint(200, 180));  // below the text
    EXPECT_EQ(v->PaintPanel()->Cursor(), crArrow);
    EXPECT_EQ(covered, (std::vector<std::u16string>{u"next.htm", u""}));

    // The hover timer notices the mouse has left the panel over a link.
    move(v, charPoint(v, posOf(v, u"link")));
    EXPECT_EQ(v->URL(), u"next.htm");
    const TPoint mouseWas = MouseCursorPos();
    SetMouseCursorPos(v->PaintPanel()->ClientToScreen(TPoint{-50, -50}));
    v->HoverTimer()->Fire();
    SetMouseCursorPos(mouseWas);
    EXPECT_FALSE(v->HoverTimer()->Enabled());
    EXPECT_EQ(v->URL(), u"");
    EXPECT_EQ(covered, (std::vector<std::u16string>{u"next.htm", u"", u"next.htm", u""}));
}

TEST_F(ViewerMouse, ReformatLooksAtTheHoverUnderAStillPointer) {
    THtmlViewer* v = showPage(LinkPage);
    std::vector<std::u16string> covered;
    v->OnHotSpotCovered = [&](TObject*, const std::u16string& SRC) { covered.push_back(SRC); };
    const TPoint mouseWas = MouseCursorPos();
    const QPoint onLink = charPoint(v, posOf(v, u"link"));

    // Outside the panel nothing is looked at.
    SetMouseCursorPos(v->PaintPanel()->ClientToScreen(TPoint{-50, -50}));
    v->Reformat();
    EXPECT_TRUE(covered.empty());

    // A pointer that came to rest over the link without a move event.
    SetMouseCursorPos(v->PaintPanel()->ClientToScreen(TPoint{onLink.x(), onLink.y()}));
    v->Reformat();
    SetMouseCursorPos(mouseWas);
    EXPECT_EQ(covered, (std::vector<std::u16string>{u"next.htm"}));
    EXPECT_EQ(v->URL(), u"next.htm");
    EXPECT_EQ(v->PaintPanel()->Cursor(), crHandPoint);
}

TEST_F(ViewerMouse, RightClickTellsTheLinkAndTheWord) {
    THtmlViewer* v = showPage(LinkPage);
    std::vector<std::u16string> seen;
    v->OnRightClick = [&](TObject*, TRightClickParameters& P) {
        seen = {P.URL, P.Target, P.ClickWord};
        EXPECT_EQ(P.Image, nullptr);
        EXPECT_FALSE(v->HoverTimer()->Enabled());
    };
    const QPoint p = charPoint(v, posOf(v, u"link") + 1);
    press(v, p, Qt::NoModifier, Qt::RightButton);
    release(v, p, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"next.htm", u"main", u"link"}));
    EXPECT_TRUE(v->HoverTimer()->Enabled());
    EXPECT_EQ(v->SelLength(), 0);  // a right click selects nothing
}

TEST_F(ViewerMouse, DragSelectsUnlessItStartsOnALinkThatMayNotHighlight) {
    THtmlViewer* v = showPage(LinkPage);
    int followed = 0;
    v->OnHotSpotClick = [&](TObject*, const std::u16string&, bool& Handled) {
        ++followed;
        Handled = true;
    };
    const int32_t from = posOf(v, u"words");
    press(v, charPoint(v, from));
    move(v, charPoint(v, from + 3), Qt::LeftButton);
    release(v, charPoint(v, from + 3));
    EXPECT_EQ(v->SelText(), u"wor");
    EXPECT_EQ(v->SelLength(), -3);  // the caret followed the mouse to the end

    // A drag that starts on a link selects and follows nothing.
    const int32_t link = posOf(v, u"link");
    press(v, charPoint(v, link));
    move(v, charPoint(v, link + 4), Qt::LeftButton);
    release(v, charPoint(v, link + 4));
    EXPECT_EQ(v->SelText(), u"link");
    EXPECT_EQ(followed, 0);

    // With htNoLinkHilite it selects nothing: the press is a click on the link.
    v->SetHtOptions(v->HtOptions() | htoSet(htNoLinkHilite));
    press(v, charPoint(v, link));
    move(v, charPoint(v, link + 4), Qt::LeftButton);
    release(v, charPoint(v, link + 4));
    EXPECT_EQ(v->SelText(), u"");
    EXPECT_EQ(followed, 1);
}

// A press in the gap between two table rows hits no character: it still
// drops the old selection and anchors the drag at the nearest character.
TEST_F(ViewerMouse, APressBesideTheTextClearsTheSelectionAndAnchorsNearest) {
    THtmlViewer* v = showPage(
        u"<table cellspacing=\"6\" cellpadding=\"10\"><tr><td>Name</td><td>Ivan</td></tr>"
        u"<tr><td>Key</td><td>RSA</td></tr></table>");
    const int32_t ivan = posOf(v, u"Ivan"), rsa = posOf(v, u"RSA");
    const QPoint top = charPoint(v, ivan), bottom = charPoint(v, rsa);
    auto hits = [&](QPoint p) { return hitsText(v, p); };
    // Just below the first row's text: its cell's padding.
    QPoint gap = top;
    while (gap.y() < bottom.y() && hits(gap)) gap.ry() += 1;
    ASSERT_LT(gap.y() + 2, bottom.y());
    gap.ry() += 2;
    ASSERT_FALSE(hits(gap));

    v->SelectAll();
    click(v, gap);
    EXPECT_EQ(v->SelLength(), 0);
    EXPECT_EQ(v->SelText(), u"");

    v->SelectAll();
    press(v, gap);
    move(v, charPoint(v, rsa + 2), Qt::LeftButton);
    release(v, charPoint(v, rsa + 2));
    const std::u16string selected = v->SelText();
    EXPECT_NE(selected.find(u"RS"), std::u16string::npos);
    EXPECT_EQ(selected.find(u"Name"), std::u16string::npos);  // nothing of the old selection
}

// A drag that ends beside the text (between two rows, below the last line)
// reaches the nearest character, as a press there does.
TEST_F(ViewerMouse, ADragEndingBesideTheTextReachesTheNearestCharacter) {
    THtmlViewer* v = showPage(
        u"<table cellspacing=\"6\" cellpadding=\"10\"><tr><td>Name</td><td>Ivan</td></tr>"
        u"<tr><td>Key</td><td>RSA</td></tr></table><p>Short line</p>");
    const int32_t ivan = posOf(v, u"Ivan"), rsa = posOf(v, u"RSA");
    const QPoint top = charPoint(v, ivan), bottom = charPoint(v, rsa);
    auto hits = [&](QPoint p) { return hitsText(v, p); };
    // Just above the second row's text: the gap between the rows.
    QPoint gap = bottom;
    while (gap.y() > top.y() && hits(gap)) gap.ry() -= 1;
    gap.ry() -= 2;
    ASSERT_GT(gap.y(), top.y());
    ASSERT_FALSE(hits(gap));

    // From the end of "RSA" up into the gap, released there.
    press(v, charPoint(v, rsa + 2));
    move(v, gap, Qt::LeftButton);
    release(v, gap);
    EXPECT_NE(v->SelText().find(u"RS"), std::u16string::npos);
    EXPECT_EQ(v->SelText().find(u"Name"), std::u16string::npos);

    // From "Short" down below the page's last line: the rest of the line.
    const int32_t line = posOf(v, u"Short");
    const QPoint start = charPoint(v, line);
    const QPoint beyond(390, 190);
    ASSERT_FALSE(hits(beyond));
    press(v, start);
    move(v, beyond, Qt::LeftButton);
    release(v, beyond);
    EXPECT_EQ(v->SelText().substr(0, 10), u"Short line");
}

// In a long table scrolled to its middle, a drag into the gap just above or
// just below a row's text ends in that row: the nearest character, looked
// for among the rows around the pointer, above it and below it.
TEST_F(ViewerMouse, ADragBesideTheRowsOfALongTableEndsInTheNearestRow) {
    std::u16string html = u"<table cellspacing=\"6\" cellpadding=\"10\">";
    for (int i = 100; i < 400; ++i) {
        const std::string n = std::to_string(i);
        const std::u16string row(n.begin(), n.end());
        html += u"<tr><td>A" + row + u"</td><td>B" + row + u"</td></tr>";
    }
    THtmlViewer* v = showPage(html + u"</table>", 400, 400);
    const int32_t anchor = posOf(v, u"A250"), below = posOf(v, u"B253"), above = posOf(v, u"B247");
    int x = 0, y = 0;
    ASSERT_TRUE(v->DisplayPosToXy(anchor, x, y));
    v->SetVScrollBarPosition(y - 200);
    painted(v);

    struct Case {
        int32_t row;    // the row's second cell
        int step;       // from its text into the gap: -1 up, +1 down
        bool rowFirst;  // the row comes before the anchor
    };
    for (const Case& c : {Case{below, -1, false}, Case{above, +1, true}}) {
        QPoint gap = charPoint(v, c.row);
        while (hitsText(v, gap)) gap.ry() += c.step;
        gap.ry() += c.step;
        ASSERT_FALSE(hitsText(v, gap));
        ASSERT_GT(gap.y(), 0);  // inside the panel: a drag beyond it scrolls
        ASSERT_LT(gap.y(), v->PaintPanel()->Height());
        press(v, charPoint(v, anchor));
        move(v, gap, Qt::LeftButton);
        release(v, gap, Qt::ShiftModifier);
        // The end in the row: before or after the "B" under the pointer.
        const int32_t end = c.rowFirst ? v->SectionList()->SelB : v->SectionList()->SelE;
        EXPECT_GE(end, c.row) << c.row;
        EXPECT_LE(end, c.row + 1) << c.row;
    }
}

TEST_F(ViewerMouse, ShiftClickExtendsAndAPlainClickStartsAgain) {
    THtmlViewer* v = showPage(LinkPage);
    const int32_t a = posOf(v, u"Plain"), b = posOf(v, u"before");
    click(v, charPoint(v, a));
    click(v, charPoint(v, b), Qt::ShiftModifier);
    EXPECT_EQ(v->SelText().substr(0, 12), u"Plain words ");
    // The drag state ended with the Shift release: moves select no further.
    move(v, charPoint(v, b + 3));
    EXPECT_EQ(v->SelText().substr(0, 12), u"Plain words ");
    click(v, charPoint(v, b));
    EXPECT_EQ(v->SelText(), u"");
    EXPECT_EQ(v->SelLength(), 0);
}

TEST_F(ViewerMouse, DoubleClickSelectsAWord) {
    THtmlViewer* v = showPage(
        u"<p>A well-known \u0441\u043b\u043e\u0432\u043e, and joined.</p>"
        u"<table cellspacing=0 cellpadding=0><tr><td>left</td><td>right</td></tr></table>");
    struct Case {
        std::u16string at, word;
    } cases[] = {
        {u"known", u"known"},  // the hyphen is no word character
        {u"well", u"well"},   {u"\u043b\u043e\u0432\u043e", u"\u0441\u043b\u043e\u0432\u043e"},  // Cyrillic letters are
        {u"right", u"right"},  // two cells are two objects: a word ends between them
        {u"left", u"left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()));
        doubleClick(v, charPoint(v, posOf(v, c.at)));
        EXPECT_EQ(v->SelText(), c.word);
    }
    std::vector<int> doubles;
    v->SetOnMouseDouble([&](TObject*, TMouseButton b, TShiftState, int, int) { doubles.push_back(b); });
    v->SetNoSelect(true);
    doubleClick(v, charPoint(v, posOf(v, u"joined")));
    EXPECT_EQ(v->SelText(), u"");
    EXPECT_EQ(doubles, std::vector<int>{mbLeft});
}

std::u16string TallPage() {
    std::u16string html;
    for (int i = 0; i < 80; ++i) html += u"<p>Line " + std::u16string(1, char16_t(u'A' + i % 26)) + u" of the page</p>";
    return html;
}

TEST_F(ViewerMouse, DraggingBeyondThePanelScrolls) {
    THtmlViewer* v = showPage(TallPage());
    ASSERT_GT(v->MaxVertical(), 600);
    press(v, charPoint(v, posOf(v, u"Line F")));
    move(v, QPoint(20, 160), Qt::LeftButton);
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    // Just below the panel: one small change at once, then by the timer.
    move(v, QPoint(20, 205), Qt::LeftButton);
    EXPECT_EQ(v->VScrollBarPosition(), 16);
    EXPECT_TRUE(v->ViewerState() & vsSet(vsMouseScrolling));
    EXPECT_TRUE(v->AutoScrollTimer()->Enabled());
    // The next step waits for its 100 ms.
    v->AutoScrollTimer()->Fire();
    EXPECT_EQ(v->VScrollBarPosition(), 16);
    // Far below: eight small changes a step.
    move(v, QPoint(20, 260), Qt::LeftButton);
    const int64_t until = QDateTime::currentMSecsSinceEpoch() + 150;
    while (QDateTime::currentMSecsSinceEpoch() < until) QApplication::processEvents();
    EXPECT_GE(v->VScrollBarPosition(), 16 + 128);
    EXPECT_LT(v->SelLength(), 0);  // the caret followed the mouse down
    release(v, QPoint(20, 260));
    EXPECT_FALSE(v->ViewerState() & vsSet(vsMouseScrolling));
    EXPECT_FALSE(v->AutoScrollTimer()->Enabled());
}

TEST_F(ViewerMouse, MiddleButtonScrollsBeyondItsDeadZone) {
    THtmlViewer* v = showPage(TallPage());
    press(v, QPoint(100, 100), Qt::NoModifier, Qt::MiddleButton);
    EXPECT_EQ(v->PaintPanel()->Cursor(), crUpDownCursor);
    release(v, QPoint(100, 100), Qt::NoModifier, Qt::MiddleButton);  // no move: the mode stays on
    EXPECT_TRUE(v->ViewerState() & vsSet(vsMiddleScrollOn));
    move(v, QPoint(100, 115));  // within the dead zone
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    move(v, QPoint(100, 156));
    EXPECT_EQ(v->VScrollBarPosition(), (56 - 16) / 4);
    EXPECT_EQ(v->PaintPanel()->Cursor(), crDownOnlyCursor);
    // Any press ends the mode.
    press(v, QPoint(100, 156));
    EXPECT_FALSE(v->ViewerState() & vsSet(vsMiddleScrollOn));
    EXPECT_EQ(v->PaintPanel()->Cursor(), v->Cursor());
    release(v, QPoint(100, 156));

    v->SetHtOptions(v->HtOptions() | htoSet(htNoWheelMouse));
    press(v, QPoint(100, 100), Qt::NoModifier, Qt::MiddleButton);
    EXPECT_FALSE(v->ViewerState() & vsSet(vsMiddleScrollOn));
}

TEST_F(ViewerMouse, WheelScrollsLongPagesOnly) {
    const int oldLines = WheelScrollLines();
    SetWheelScrollLines(3);
    THtmlViewer* v = showPage(TallPage());
    wheel(v, -120);
    EXPECT_EQ(v->VScrollBarPosition(), 48);
    wheel(v, -40);
    wheel(v, -40);
    EXPECT_EQ(v->VScrollBarPosition(), 80);
    wheel(v, 360);
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    v->SetHtOptions(v->HtOptions() | htoSet(htNoWheelMouse));
    wheel(v, -120);
    EXPECT_EQ(v->VScrollBarPosition(), 0);

    // A page that fits leaves the wheel to others.
    THtmlViewer* shortPage = showPage(u"<p>short");
    EXPECT_FALSE(shortPage->WheelScroll(-120));
    SetWheelScrollLines(oldLines);
}

TEST_F(ViewerMouse, ClickOnAnImageInputSubmitsThePointClicked) {
    THtmlViewer* v = showPage(u"<form action='/go'><input type=image name=pic width=60 height=40></form>");
    std::vector<std::string> sent;
    v->SetOnFormSubmit([&](TObject*, const std::u16string& Action, const std::u16string&, const std::u16string&,
                           const std::u16string&, std::unique_ptr<TStringList> Results) {
        std::string line = std::string(Action.begin(), Action.end());
        for (int i = 0; Results && i < Results->Count(); ++i) line += " " + Results->Strings(i);
        sent.push_back(line);
    });
    // The input is drawn at the top left, inside the body's margin.
    int x = 0, y = 0;
    ASSERT_TRUE(v->DisplayPosToXy(0, x, y));
    click(v, QPoint(x + 10, y + 5));
    Application->ProcessMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rfind("/go pic.x=", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(" pic.y="), std::string::npos) << sent[0];
}

}  // namespace
}  // namespace viewertest
