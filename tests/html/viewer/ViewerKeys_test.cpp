// The viewer's keys on a real page: scrolling, font size, copying, Enter on
// a link, and the end of middle-button scrolling.
#include <gtest/gtest.h>

#include <vector>

#include "html/layout/Document.h"
#include "html/layout/TabControl.h"
#include "html/viewer/ViewerInput.h"
#include "platform/framework/Clipbrd.h"

namespace viewertest {
namespace {

using ViewerKeys = RealViewerTest;

std::u16string TallPage() {
    std::u16string html;
    for (int i = 0; i < 80; ++i) html += u"<p>Row of the page</p>";
    return html;
}

TEST_F(ViewerKeys, KeysScrollThePage) {
    THtmlViewer* v = showPage(TallPage(), 300, 200);
    const int32_t large = v->VScrollBar()->LargeChange();
    // The scrollable range is the page height less the panel height, the largest position the
    // scroll bar can take; a 200-high panel over eighty rows must offer more than two page steps,
    // or the clamped cases below would coincide with plain ones.
    const int32_t range = v->MaxVertical() - v->PaintPanel()->Height();
    ASSERT_GT(range, 2 * large);
    // Each step starts from where the previous one left the page, so want is cumulative: Down,
    // Down, Up gives 16, 32, 16; Page Down adds one large change; Shift+Space takes it back; End
    // without Ctrl leaves the place; Ctrl+End reaches range and Down stays there; Ctrl+Home and
    // Page Up at the top give 0.
    struct Step {
        uint16_t key;
        TShiftState shift;
        int32_t want;
    } steps[] = {
        {VK_DOWN, 0, 16},        {VK_DOWN, 0, 32},          {VK_UP, 0, 16},          {VK_NEXT, 0, 16 + large},
        {VK_SPACE, ssShift, 16}, {VK_SPACE, 0, 16 + large}, {VK_END, 0, 16 + large}, {VK_END, ssCtrl, range},
        {VK_DOWN, 0, range},     {VK_HOME, ssCtrl, 0},      {VK_PRIOR, 0, 0},
    };
    for (const Step& s : steps) {
        // KeyDown takes the key by reference and may change it, so each step passes a copy rather
        // than the table entry.
        uint16_t key = s.key;
        v->KeyDown(key, s.shift);
        EXPECT_EQ(v->VScrollBarPosition(), s.want) << "key " << s.key << " shift " << s.shift;
        // The section list's offset must follow the scroll bar, or drawing and hit tests would use
        // another place than the bar shows.
        EXPECT_EQ(v->SectionList()->YOff, s.want);
    }
}

TEST_F(ViewerKeys, CtrlKeysCopyAndSizeTheFont) {
    THtmlViewer* v = showPage(u"<p>Copy these words</p>", 300, 200);
    ASSERT_TRUE(v->Find(u"these", true));
    // A marker text shows whether a key copied anything: it survives only when nothing was copied.
    Clipboard()->SetAsText("before");
    uint16_t key = 'C';
    v->KeyDown(key, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "these");
    // Ctrl held, then Shift pressed, copies too.
    Clipboard()->SetAsText("before");
    // The Shift key itself arrives with Ctrl already in the state, and that copies the selection
    // as Ctrl+C does.
    key = VK_SHIFT;
    v->KeyDown(key, ssCtrl | ssShift);
    EXPECT_EQ(Clipboard()->AsText(), "these");
    // Shift alone does not.
    Clipboard()->SetAsText("before");
    key = VK_SHIFT;
    v->KeyDown(key, ssShift);
    EXPECT_EQ(Clipboard()->AsText(), "before");

    const int size = v->DefFontSize();
    // Ctrl with the plus key raises the default font size by one point.
    key = VK_OEM_PLUS;
    v->KeyDown(key, ssCtrl);
    EXPECT_EQ(v->DefFontSize(), size + 1);
    // From 9 the first Ctrl+minus gives 8 and the next two leave it at 8.
    v->SetDefFontSize(9);
    for (int i = 0; i < 3; ++i) {
        key = VK_OEM_MINUS;
        v->KeyDown(key, ssCtrl);
    }
    EXPECT_EQ(v->DefFontSize(), 8);  // never below 8
    // Emptied so that no later test finds this test's text on the shared clipboard.
    Clipboard()->Clear();
}

// The object views copy on Ctrl+Insert from their OnKeyDown handler; the
// key arrives as the user types it once a click gave the viewer the focus.
TEST_F(ViewerKeys, CtrlInsertOfTheObjectViewsCopiesThroughOnKeyDown) {
    THtmlViewer* v = showPage(u"<p>Serial number 01 02 03</p>", 300, 200);
    v->OnKeyDown = [](TObject* Sender, uint16_t& Key, TShiftState Shift) {
        // Ctrl+Insert is not a key the viewer copies on by itself here; the handler copies, and
        // every other key passes through untouched.
        if (Key == VK_INSERT && (Shift & ssCtrl))
            if (auto* viewer = dynamic_cast<THtmlViewer*>(Sender)) viewer->CopyToClipboard();
    };
    // The click on a word of the page gives the viewer the focus that SendKey needs to deliver
    // keys to it.
    click(v, charPoint(v, posOf(v, u"number")));
    ASSERT_TRUE(v->Focused());
    v->SelectAll();
    Clipboard()->SetAsText("before");
    SendKey(v, VK_INSERT, ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "Serial number 01 02 03");
    // The copy also puts an HTML form on the clipboard, whose fragment starts with the page's
    // text.
    EXPECT_NE(Clipboard()->GetBuffer(CF_HTML()).find("<!--StartFragment-->Serial"), std::string::npos);
    // Page Down typed scrolls nothing on a page that fits, and copies nothing.
    Clipboard()->SetAsText("before");
    // One short line fits in 200 pixels, so Page Down has nothing to scroll, and the handler
    // copies only on Ctrl+Insert.
    SendKey(v, VK_NEXT);
    EXPECT_EQ(Clipboard()->AsText(), "before");
    Clipboard()->Clear();
}

TEST_F(ViewerKeys, EnterOnAFocusedLinkFollowsItOnceTheKeyIsHandled) {
    THtmlViewer* v = showPage(u"<p>Go <a href=\"next.htm\" target=\"main\">to the next page</a> now.</p>", 300, 200);
    std::vector<std::u16string> followed;
    v->OnHotSpotClick = [&](TObject*, const std::u16string& SRC, bool& Handled) {
        followed.push_back(SRC);
        Handled = true;
    };
    TLinkList* links = v->SectionList()->LinkList.get();
    ASSERT_TRUE(links && links->Count() > 0);
    // The first link's font run carries the control that takes the focus and the keys for that
    // link.
    TFontObj* run = links->GetFont(0);
    ASSERT_NE(run->TabControl, nullptr);
    // Enter sets URL, Target and LinkText at once, but the hot spot click is only raised once
    // queued messages are processed.
    SendKey(run->TabControl, VK_RETURN);
    EXPECT_EQ(v->URL(), u"next.htm");
    EXPECT_EQ(v->Target(), u"main");
    EXPECT_EQ(v->LinkText(), u"to the next page");
    EXPECT_TRUE(followed.empty());  // not inside the control's own key event
    Application->ProcessMessages();
    EXPECT_EQ(followed, std::vector<std::u16string>{u"next.htm"});
}

TEST_F(ViewerKeys, AKeyEndsMiddleButtonScrollingAndNothingElse) {
    THtmlViewer* v = showPage(TallPage(), 300, 200);
    // A middle press and release without moving starts middle-button scrolling rather than a drag.
    press(v, QPoint(50, 50), Qt::NoModifier, Qt::MiddleButton);
    release(v, QPoint(50, 50), Qt::NoModifier, Qt::MiddleButton);
    ASSERT_TRUE(v->ViewerState() & vsSet(vsMiddleScrollOn));
    uint16_t key = VK_NEXT;
    // The first key only ends that mode: Page Down scrolls nothing and the panel gets back the
    // viewer's cursor.
    v->KeyDown(key, 0);
    EXPECT_FALSE(v->ViewerState() & vsSet(vsMiddleScrollOn));
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    EXPECT_EQ(v->PaintPanel()->Cursor(), v->Cursor());
}

TEST_F(ViewerKeys, OnKeyDownMayTakeTheKey) {
    THtmlViewer* v = showPage(TallPage(), 300, 200);
    // Setting Key to 0 in OnKeyDown swallows it: Page Down is dropped, while Down still moves one
    // step of 16.
    v->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_NEXT) Key = 0;
    };
    uint16_t key = VK_NEXT;
    v->KeyDown(key, 0);
    EXPECT_EQ(v->VScrollBarPosition(), 0);
    key = VK_DOWN;
    v->KeyDown(key, 0);
    EXPECT_EQ(v->VScrollBarPosition(), 16);
}

}  // namespace
}  // namespace viewertest
