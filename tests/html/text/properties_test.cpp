/*
 * Tests TProperties, the per-element store of style values indexed by ThtPropertyIndex. It covers
 * the starting values, inheritance from a parent (which depends on the two tags), link font
 * records, re-inheritance through Update, and charsets obtained through the font mapper. It also
 * covers parsing declarations by name, the typed getters and background positions, plus
 * UrlFromValue and the shared box-value arrays. The fixture swaps in its own global font-charset
 * probe and a resolution of 96 pixels per inch for each test and puts the previous ones back
 * afterwards, so em, pt and charset results do not depend on the machine.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "html/text/CharsetProbe.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"

namespace {

using htmltext::toUtf8;

// A font layer whose mapper delivers what the fixture says, and 96 pixels per inch.
class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe counts every call in probes_. It answers from delivered_ when the charset is
        // listed and otherwise echoes its argument back.
        oldProbe_ = SetFontCharsetProbe([this](int cs) {
            ++probes_;
            auto it = delivered_.find(cs);
            return it == delivered_.end() ? cs : it->second;
        });
        // SetScreenPixelsPerInch returns the previous value, which TearDown restores.
        oldPpi_ = SetScreenPixelsPerInch(96);
    }
    // The installed probe captures this, so it has to be removed before the fixture is destroyed;
    // otherwise a later test would call through a dangling pointer.
    void TearDown() override {
        SetFontCharsetProbe(oldProbe_);
        SetScreenPixelsPerInch(oldPpi_);
    }
    // Maps a charset the code asks about to the charset the probe should answer with.
    std::map<int, int> delivered_;
    // Lets a test show that a charset answer is remembered rather than asked for again.
    int probes_ = 0;

private:
    ThtCharsetProbe oldProbe_;
    int oldPpi_ = 0;
};

// Wraps a literal as a string variant, so cases store text rather than an integer.
ThtVariant text(const char16_t* t) { return std::u16string(t); }

TEST_F(PropertiesTest, CreationValues) {
    TProperties a, b(true);
    // Every new TProperties takes the next serial ID.
    EXPECT_EQ(b.ID, a.ID + 1);
    EXPECT_TRUE(b.UseQuirksMode());
    EXPECT_EQ(a.FontBG, clNone);
    for (int i = 0; i < StoredPropCount; ++i) {
        const auto& v = a.Props[size_t(i)];
        // This relies on the property indexes from MarginTop through BorderSpacingVert being
        // contiguous: those start as auto, ZIndex starts at 0, and all others start empty.
        if (i >= MarginTop && i <= BorderSpacingVert) {
            EXPECT_TRUE(VarIsAuto(v)) << i;
        } else if (i == ZIndex) {
            EXPECT_EQ(VarInt(v, -1), 0);
        } else {
            EXPECT_TRUE(VarIsEmpty(v)) << i;
        }
        EXPECT_FALSE(a.Originals[size_t(i)]);
    }
    a.PropTag = u"p";
    a.Props[Color] = int64_t(0x123456);
    a.FIArray = std::make_unique<TFontInfoArray>();
    a.FIArray->Ar[2].iName = u"Arial";
    // CreateCopy keeps the ID rather than drawing a new one, and gives the copy its own FIArray
    // with the same records.
    auto copy = TProperties::CreateCopy(a);
    EXPECT_EQ(copy->ID, a.ID);
    EXPECT_EQ(copy->PropTag, u"p");
    EXPECT_EQ(VarInt(copy->Props[Color]), 0x123456);
    ASSERT_NE(copy->FIArray, nullptr);
    EXPECT_NE(copy->FIArray.get(), a.FIArray.get());
    EXPECT_EQ(copy->FIArray->Ar[2].iName, u"Arial");
}

TEST_F(PropertiesTest, InheritanceFollowsTheParent) {
    TProperties parent;
    parent.Props[Color] = int64_t(0xFF);
    parent.Props[BackgroundColor] = int64_t(0xABCDEF);
    parent.Originals[BackgroundColor] = true;
    parent.Props[MarginTop] = text(u"5px");
    parent.Props[Float] = text(u"left");
    parent.Props[WordWrap] = text(u"break-word");
    parent.Props[BorderSpacingHorz] = text(u"2px");
    parent.SetDefPointSize(12);
    parent.DefFontname = u"Serif";
    parent.PropTitle = u"tip";
    parent.SetCodePage(1251);

    // Each row states what a child with childTag keeps when its parent has parentTag. Color,
    // border spacing, the font defaults, the title and the code page are checked as always
    // inherited.
    const struct {
        const char16_t* parentTag;
        const char16_t* childTag;
        bool keepsBackground, keepsMargin, keepsOriginals;
        const char16_t* wordWrap;
    } cases[] = {
        {u"div", u"p", false, false, false, u"break-word"}, {u"div", u"table", false, false, false, u"normal"},
        {u"span", u"b", true, true, false, u"break-word"},  {u"span", u"table", true, true, false, u"break-word"},
        {u"tbody", u"tr", true, true, true, u"break-word"}, {u"thead", u"tr", true, true, true, u"break-word"},
        {u"tfoot", u"tr", true, true, true, u"break-word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toUtf8(c.parentTag) + " > " + toUtf8(c.childTag));
        parent.PropTag = c.parentTag;
        TProperties child;
        child.Inherit(c.childTag, parent);
        EXPECT_EQ(VarInt(child.Props[Color]), 0xFF);
        EXPECT_EQ(VarStr(child.Props[BorderSpacingHorz]), u"2px");
        EXPECT_EQ(!VarIsEmpty(child.Props[BackgroundColor]), c.keepsBackground);
        // GetBackgroundColor reports a colour only when its Originals flag came through. In these
        // rows that happens only for tr under tbody, thead or tfoot; every other row gets clNone.
        EXPECT_EQ(child.GetBackgroundColor(), c.keepsOriginals ? 0xABCDEF : clNone);
        EXPECT_EQ(VarIsStr(child.Props[MarginTop]), c.keepsMargin);
        if (!c.keepsMargin) {
            EXPECT_TRUE(VarIsAuto(child.Props[MarginTop]));
        }
        // Only a table under a div gets word-wrap reset to normal.
        EXPECT_EQ(VarStr(child.Props[WordWrap]), c.wordWrap);
        EXPECT_EQ(child.DefPointSize(), 12);
        EXPECT_EQ(child.DefFontname, u"Serif");
        EXPECT_EQ(child.PropTitle, u"tip");
        EXPECT_EQ(child.CodePage(), 1251);
        // 204 follows from code page 1251, because delivered_ is empty here and the probe echoes
        // its argument.
        EXPECT_EQ(child.CharSet(), 204);
    }
}

TEST_F(PropertiesTest, LinksCarryTheirFontRecords) {
    TProperties link;
    link.InLink = true;
    link.FIArray = std::make_unique<TFontInfoArray>();
    // With InLink set and FIArray present, each Assign is also written into every font record of
    // the array.
    link.Assign(text(u"Arial"), FontFamily);
    link.Assign(text(u"14"), FontSize);
    link.Assign(int64_t(0x00FF00), Color);
    // A property that already holds a value is not overwritten by Assign, so every record keeps
    // green (0x00FF00).
    link.Assign(int64_t(0x0000FF), Color);  // set already: ignored
    for (const auto& fi : link.FIArray->Ar) {
        EXPECT_EQ(fi.iName, u"Arial");
        EXPECT_EQ(fi.iSize, 14);
        EXPECT_EQ(fi.iColor, 0x00FF00);
    }
    TProperties child;
    // The child inherits InLink and receives its own records, copied from the link's.
    child.Inherit(u"b", link);
    EXPECT_TRUE(child.InLink);
    ASSERT_NE(child.FIArray, nullptr);
    EXPECT_EQ(child.FIArray->Ar[3].iName, u"Arial");
    child.SetCodePage(1251);
    // SetCodePage reaches every font record: all of them get charset 204.
    for (const auto& fi : child.FIArray->Ar) EXPECT_EQ(fi.iCharSet, 204);
}

TEST_F(PropertiesTest, UpdateInheritsAgainWhatWasNotSetHere) {
    TProperties oldParent, newParent, child;
    oldParent.Props[Color] = int64_t(1);
    oldParent.Props[FontStyle] = text(u"italic");
    child.Inherit(u"p", oldParent);
    child.Assign(text(u"bold"), FontWeight);  // set on the element itself
    newParent.Props[Color] = int64_t(2);
    newParent.Props[FontWeight] = text(u"normal");
    // Update re-inherits every value the child did not set itself. Color becomes 2 from the new
    // parent, FontStyle is emptied because the new parent has none, and FontWeight, assigned on
    // the child, stays bold.
    child.Update(newParent, nullptr, 1);
    EXPECT_EQ(VarInt(child.Props[Color]), 2);
    EXPECT_TRUE(VarIsEmpty(child.Props[FontStyle]));
    EXPECT_EQ(VarStr(child.Props[FontWeight]), u"bold");

    // A link closed out of order: its records go with it.
    TProperties link;
    link.FIArray = std::make_unique<TFontInfoArray>();
    link.InLink = true;
    link.PropPseudo = u"link";
    // A link element updated under a parent that is not in a link loses both its font records and
    // its InLink flag.
    link.Update(newParent, nullptr, 1);
    EXPECT_EQ(link.FIArray, nullptr);
    EXPECT_FALSE(link.InLink);
    // Inside another link: the records follow that link's.
    TProperties outer, inner;
    outer.InLink = true;
    outer.FIArray = std::make_unique<TFontInfoArray>();
    outer.FIArray->Ar[1].iColor = 0x123;
    inner.FIArray = std::make_unique<TFontInfoArray>();
    // Under a parent that is in a link, the records are replaced with a copy of the parent's;
    // GetFontInfo then copies them out.
    inner.Update(outer, nullptr, 1);
    EXPECT_EQ(inner.FIArray->Ar[1].iColor, 0x123);
    TFontInfoArray copy;
    inner.GetFontInfo(copy);
    EXPECT_EQ(copy.Ar[1].iColor, 0x123);
}

TEST_F(PropertiesTest, CharsetsComeFromTheFontMapperOnce) {
    delivered_ = {{204, 0}, {238, 186}};
    TProperties p;
    // 1251 maps to charset 204, which the probe turns into 0. CodePage still reports 1251.
    p.SetCodePage(1251);
    EXPECT_EQ(p.CharSet(), 0);
    EXPECT_EQ(p.CodePage(), 1251);
    // Code page 65001 gives DEFAULT_CHARSET without asking the probe.
    p.SetCodePage(65001);
    EXPECT_EQ(p.CharSet(), DEFAULT_CHARSET);
    TProperties q;
    q.SetCodePage(1251);
    // The only probe call so far was for 1251 on p. q's 1251 reused that answer, so the result is
    // cached across instances.
    EXPECT_EQ(probes_, 1);  // remembered
    // The 186 result is reachable only through the 238 entry of delivered_, so the charset here
    // comes from code page 1250 and not from the 31 that is passed.
    q.AssignCharSetAndCodePage(31, 1250);
    EXPECT_EQ(q.CharSet(), 186);
    EXPECT_EQ(q.CodePage(), 1250);
}

TEST_F(PropertiesTest, DeclarationsAreStoredPerIndex) {
    TProperties p;
    p.Props[Color] = int64_t(0x0000FF);
    const struct {
        const char16_t *name, *value;
        ThtPropertyIndex index;
        ThtVariant expect;
    } cases[] = {
        {u"font-size", u"12pt", FontSize, text(u"12pt")},
        {u"COLOR", u"#00ff00", Color, int64_t(0x00FF00)},
        {u"color", u"inherit", Color, int64_t(0x00FF00)},  // not a colour: left as it was
        {u"color", u"blak", Color, int64_t(0x00FF00)},
        {u"background-color", u"#000080", BackgroundColor, int64_t(0x800000)},
        {u"background-color", u"oops", BackgroundColor, int64_t(clNone)},
        {u"margin-left", u"auto", MarginLeft, text(u"auto")},
        {u"border-top-color", u"red", BorderTopColor, int64_t(0x0000FF)},
        {u"border-top-color", u"CurrentColor", BorderTopColor, text(u"currentColor")},
        {u"border-top-color", u"bogus", BorderTopColor, text(u"currentColor")},
        {u"visibility", u"hidden", Visibility, int64_t(viHidden)},
        {u"visibility", u"collapse", Visibility, int64_t(viHidden)},
        {u"visibility", u"visible", Visibility, int64_t(viVisible)},
        {u"text-transform", u"uppercase", TextTransform, int64_t(txUpper)},
        {u"text-transform", u"capitalize", TextTransform, int64_t(txNone)},
        {u"word-wrap", u"break-word", WordWrap, text(u"break-word")},
        {u"word-wrap", u"anywhere", WordWrap, text(u"normal")},
        {u"font-variant", u"small-caps", FontVariant, text(u"small-caps")},
        {u"font-variant", u"weird", FontVariant, text(u"small-caps")},
        {u"white-space", u"pre-wrap", piWhiteSpace, text(u"pre-wrap")},
        {u"white-space", u"wrap", piWhiteSpace, text(u"pre-wrap")},
        {u"float", u"left", Float, text(u"left")},
    };
    for (const auto& c : cases) {
        p.AddPropertyByName(c.name, c.value);
        EXPECT_EQ(p.Props[c.index], c.expect) << toUtf8(c.name) << ": " << toUtf8(c.value);
    }
    // Shorthands and unknown names change nothing, and no declaration made this way sets an
    // Originals flag.
    const auto before = p.Props;
    p.AddPropertyByName(u"margin", u"4px");  // a shorthand
    p.AddPropertyByName(u"no-such", u"4px");
    EXPECT_EQ(p.Props, before);
    for (bool o : p.Originals) EXPECT_FALSE(o);
}

TEST_F(PropertiesTest, DefaultsAndFontBackground) {
    TProperties p;
    p.Props[PaddingTop] = int64_t(0);
    // Defaults fill only the listed indexes that are still empty; PaddingTop holds an explicit 0,
    // so it keeps it.
    p.SetPropertyDefaults({PaddingTop, PaddingLeft, FontStyle}, text(u"3px"));
    EXPECT_EQ(VarInt(p.Props[PaddingTop], -1), 0);  // an explicit 0 stays
    EXPECT_EQ(VarStr(p.Props[PaddingLeft]), u"3px");
    EXPECT_EQ(VarStr(p.Props[FontStyle]), u"3px");
    p.Props[BackgroundColor] = int64_t(0x112233);
    // SetFontBG copies the background colour only when its Originals flag is set.
    p.SetFontBG();
    EXPECT_EQ(p.FontBG, clNone);  // not set on this element
    p.Originals[BackgroundColor] = true;
    p.SetFontBG();
    EXPECT_EQ(p.FontBG, 0x112233);
}

TEST_F(PropertiesTest, TypedGetters) {
    TProperties p;
    // All the em and ex conversions below use these sizes: 16 and 8.
    p.FEmSize = 16;
    p.FExSize = 8;
    ThtAlignmentStyle a = aNone;
    EXPECT_FALSE(p.GetVertAlign(a));
    p.Props[VerticalAlign] = text(u"text-top");
    EXPECT_TRUE(p.GetVertAlign(a));
    EXPECT_EQ(a, aTop);
    p.Props[Float] = text(u"right");
    EXPECT_TRUE(p.GetFloat(a));
    EXPECT_EQ(a, aRight);
    EXPECT_EQ(p.GetDisplay(), pdUnassigned);
    p.Props[piDisplay] = text(u"inline-block");
    EXPECT_EQ(p.Display(), pdInlineBlock);
    p.Props[piDisplay] = text(u"Block");
    // GetDisplay matches keywords by exact case, so "Block" is not recognised.
    EXPECT_EQ(p.GetDisplay(), pdUnassigned);
    p.Props[ListStyleType] = text(u"square");
    EXPECT_EQ(p.GetListStyleType(), lbSquare);
    p.Props[ListStyleImage] = text(u"url( 'img/b.png' )");
    EXPECT_EQ(p.GetListStyleImage(), u"img/b.png");
    std::u16string img = u"x";
    EXPECT_FALSE(p.GetBackgroundImage(img));
    p.Props[BackgroundImage] = text(u"none");
    EXPECT_TRUE(p.GetBackgroundImage(img));
    EXPECT_EQ(img, u"");
    // The url text ends at the closing parenthesis of url(, not at the first ')' inside it, so
    // "a(1).png" comes out whole.
    p.Props[BackgroundImage] = text(u"url(a(1).png) repeat");
    EXPECT_TRUE(p.GetBackgroundImage(img));
    EXPECT_EQ(img, u"a(1).png");
    p.Props[Position] = text(u"fixed");
    EXPECT_EQ(p.GetPosition(), posFixed);
    p.Props[Visibility] = int64_t(1);
    EXPECT_EQ(p.GetVisibility(), viHidden);
    p.Props[ZIndex] = text(u"7");
    EXPECT_EQ(p.GetZIndex(), 7);
    p.Props[ZIndex] = text(u"x");
    // A z-index that is not a number reads as 0.
    EXPECT_EQ(p.GetZIndex(), 0);
    p.Props[OverFlow] = text(u"hidden");
    p.Props[BorderCollapse] = text(u"collapse");
    p.Props[piEmptyCells] = text(u"hide");
    EXPECT_TRUE(p.IsOverflowHidden());
    EXPECT_TRUE(p.Collapse());
    EXPECT_FALSE(p.ShowEmptyCells());
    EXPECT_EQ(p.GetLineHeight(20), -1);
    p.Props[LineHeight] = text(u"1.5");
    // A bare number multiplies the size passed in: 1.5 * 20 = 30.
    EXPECT_EQ(p.GetLineHeight(20), 30);
    p.Props[LineHeight] = text(u"2.5");
    EXPECT_EQ(p.GetLineHeight(5), 12);  // 12.5 rounds to even
    p.Props[LineHeight] = text(u"150%");
    // A percentage is taken of FEmSize, not of the argument: 150% of 16 is 24.
    EXPECT_EQ(p.GetLineHeight(20), 24);
    p.Props[LineHeight] = text(u"normal");
    EXPECT_EQ(p.GetLineHeight(20), -1);
    bool pc = true;
    p.Props[TextIndent] = text(u"2em");
    // 2em is 2 * 16 = 32, and pc is false because the result is in pixels. For "10%" the raw 10
    // comes back with pc set to true.
    EXPECT_EQ(p.GetTextIndent(pc), 32);
    EXPECT_FALSE(pc);
    p.Props[TextIndent] = text(u"10%");
    EXPECT_EQ(p.GetTextIndent(pc), 10);
    EXPECT_TRUE(pc);
    p.Props[TextTransform] = int64_t(txLower);
    EXPECT_EQ(p.GetTextTransform(), txLower);
    EXPECT_EQ(p.GetFontVariant(), u"normal");
    p.Props[PageBreakBefore] = text(u"always");
    p.Props[PageBreakInside] = text(u"avoid");
    bool before, after, intact;
    p.GetPageBreaks(before, after, intact);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_TRUE(intact);
    p.Props[Color] = int64_t(0x010203);
    EXPECT_EQ(p.GetOriginalForegroundColor(), clNone);
    p.Originals[Color] = true;
    EXPECT_EQ(p.GetOriginalForegroundColor(), 0x010203);
    EXPECT_FALSE(p.BorderStyleNotBlank());
    p.Props[BorderLeftStyle] = text(u"none");
    // BorderStyleNotBlank only checks that some side holds a value, even "none"; HasBorderStyle
    // needs an actual style.
    EXPECT_TRUE(p.BorderStyleNotBlank());
    EXPECT_FALSE(p.HasBorderStyle());
    p.Props[BorderTopStyle] = int64_t(bssDashed);
    EXPECT_TRUE(p.HasBorderStyle());
    EXPECT_FALSE(p.HasBorderWidth());
    p.Props[BorderRightWidth] = text(u"thin");
    EXPECT_TRUE(p.HasBorderWidth());
    ThtBoxSizing bs;
    p.Props[BoxSizing] = text(u"border-box");
    EXPECT_TRUE(p.GetBoxSizing(bs));
    EXPECT_EQ(bs, BorderBox);
    EXPECT_EQ(p.GetBorderSpacingHorz(), -1);
    EXPECT_FALSE(p.HasBorderSpacing());
    p.Props[BorderSpacingHorz] = text(u"2.5");
    p.Props[BorderSpacingVert] = text(u"1em");
    // "2.5" gives 2 pixels and "1em" gives 16.
    EXPECT_EQ(p.GetBorderSpacingHorz(), 2);
    EXPECT_EQ(p.GetBorderSpacingVert(), 16);
    EXPECT_TRUE(p.HasBorderSpacing());
}

TEST_F(PropertiesTest, ClearAppliesOnce) {
    TProperties p;
    ThtClearStyle c = clrNone;
    p.Props[Clear] = text(u"both");
    // GetClear reports a value once and then empties it, so the second call returns false. An
    // invalid value also returns false and is emptied.
    EXPECT_TRUE(p.GetClear(c));
    EXPECT_EQ(c, clAll);
    EXPECT_FALSE(p.GetClear(c));
    p.Props[Clear] = text(u"sideways");
    EXPECT_FALSE(p.GetClear(c));
    EXPECT_TRUE(VarIsEmpty(p.Props[Clear]));
}

TEST_F(PropertiesTest, BackgroundPositions) {
    const struct {
        const char16_t* pos;
        ThtBackgroundPosition x;
        int xv;
        ThtBackgroundPosition y;
        int yv;
    } cases[] = {
        {u"top", bpCenter, 0, bpTop, 0},          {u"left", bpLeft, 0, bpCenter, 0},
        {u"center left", bpLeft, 0, bpCenter, 0}, {u"top right", bpRight, 0, bpTop, 0},
        {u"left bottom", bpLeft, 0, bpBottom, 0}, {u"10px 20%", bpDim, 10, bpPercent, 20},
        {u"  2em   ", bpDim, 32, bpCenter, 0},    {u"50%", bpPercent, 50, bpCenter, 0},
    };
    TProperties p;
    p.Props[BackgroundRepeat] = text(u"repeat-x");
    // Spaces around the attachment keyword are ignored. repeat-x sets RepeatD on X only.
    p.Props[BackgroundAttachment] = text(u" fixed ");
    PtPositionRec r;
    for (const auto& c : cases) {
        p.Props[BackgroundPosition] = text(c.pos);
        p.GetBackgroundPos(16, 8, r);
        EXPECT_EQ(r.X.PosType, c.x) << toUtf8(c.pos);
        EXPECT_EQ(r.Y.PosType, c.y) << toUtf8(c.pos);
        if (c.x == bpDim || c.x == bpPercent) {
            EXPECT_EQ(r.X.Value, c.xv) << toUtf8(c.pos);
        }
        if (c.y == bpDim || c.y == bpPercent) {
            EXPECT_EQ(r.Y.Value, c.yv) << toUtf8(c.pos);
        }
        EXPECT_TRUE(r.X.RepeatD);
        EXPECT_FALSE(r.Y.RepeatD);
        EXPECT_TRUE(r.X.Fixed && r.Y.Fixed);
    }
    // A non-string position gives X as bpDim with value 0.
    p.Props[BackgroundPosition] = int64_t(5);
    p.Props[BackgroundRepeat] = text(u"no-repeat");
    p.GetBackgroundPos(16, 8, r);
    EXPECT_EQ(r.X.PosType, bpDim);
    EXPECT_EQ(r.X.Value, 0);
    EXPECT_FALSE(r.X.RepeatD || r.Y.RepeatD);
}

TEST(UrlFromValueTest, Forms) {
    // Quotes and surrounding spaces are stripped. An unterminated quote takes the rest of the
    // text, and a value that is not url(...) gives an empty string.
    EXPECT_EQ(UrlFromValue(u"url(\"a b.png\")"), u"a b.png");
    EXPECT_EQ(UrlFromValue(u"url(  x.png  )"), u"x.png");
    EXPECT_EQ(UrlFromValue(u"url('unterminated"), u"unterminated");
    EXPECT_EQ(UrlFromValue(u"url(')"), u")");
    EXPECT_EQ(UrlFromValue(u"none"), u"");
}

// Boxes made with the same values share one array; a box that changes a
// value gets its own, and the others keep theirs.
TEST(SharedBoxValuesTest, SharedUntilOneBoxChangesAValue) {
    // Returns the address of the underlying array: two boxes share storage exactly when the
    // addresses are equal.
    auto at = [](const ThtSharedVMarginArray& A) { return &static_cast<const ThtVMarginArray&>(A); };
    ThtVMarginArray values;
    values[MarginLeft] = int64_t(5);
    ThtSharedVMarginArray a, b, fresh;
    a.Assign(values);
    b.Assign(values);
    EXPECT_EQ(at(a), at(b));
    // Set gives b an array of its own before writing, so a keeps 5.
    b.Set(MarginLeft, int64_t(9));
    EXPECT_EQ(VarToInt(a[MarginLeft]), 5);
    EXPECT_EQ(VarToInt(b[MarginLeft]), 9);
    ThtSharedVMarginArray c;
    c.Assign(values);
    EXPECT_EQ(at(c), at(a));  // the changed copy is the changing box's alone
    EXPECT_NE(at(c), at(b));
    EXPECT_TRUE(VarIsEmpty(fresh[MarginTop]));
}

// Pixel values: a block changes its own array in place while a routine (or
// one it calls) edits it; when the outermost edit ends, blocks with equal
// values share one array again. A copy never shares the array being edited.
TEST(SharedBoxValuesTest, PixelValuesAreEditedAloneAndSharedAgain) {
    auto at = [](const ThtSharedMarginArray& A) { return &A.Values(); };
    ThtSharedMarginArray a, b;
    {
        // While an edit object lives, the block owns its array and writes go straight into it.
        ThtMarginEdit edit(a);
        ThtMarginArray& m = edit.Values();
        m[MarginTop] = 7;
        {
            // A nested edit of the same block works on the same array and does not end the outer
            // edit.
            ThtMarginEdit inner(a);  // a routine called while the first edits
            inner.Values()[MarginBottom] = 3;
        }
        EXPECT_EQ(&m, at(a));  // still the block's own array
        m[PaddingLeft] = 1;
        // A copy made during an edit gets its own array, so setting PaddingLeft to 2 afterwards
        // does not reach it.
        ThtSharedMarginArray copy(a);
        m[PaddingLeft] = 2;
        EXPECT_EQ(copy[PaddingLeft], 1);
        a.Set(MarginLeft, 4);  // in place while edited
        EXPECT_EQ(&m, at(a));
    }
    b.Set(MarginTop, 7);
    b.Set(MarginBottom, 3);
    b.Set(PaddingLeft, 2);
    b.Set(MarginLeft, 4);
    // Once the outer edit has ended, b reaches the same four values as a and shares a's array.
    EXPECT_EQ(at(a), at(b));
    b.Set(MarginLeft, 5);
    EXPECT_EQ(a[MarginLeft], 4);
    EXPECT_NE(at(a), at(b));
}

}  // namespace
