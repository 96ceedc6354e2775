/*
 * Exercises four layout helpers through their public calls: an attribute list that derives class,
 * id, title and a parsed style from the tag's attributes, two character buffers with per-character
 * source positions, and an id-to-object list. The attribute list's derived values last only until
 * Clear, although a style set already handed out stays valid. The buffer tests trace exact
 * capacities as they grow, so any change to the growth steps shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "html/layout/AttributeList.h"
#include "html/layout/IDObjectList.h"
#include "html/layout/TokenBuffers.h"
#include "html/text/Properties.h"

namespace {

// Builds one attribute whose numeric value is passed separately from its text, so a test can give
// both a number and its spelling.
std::unique_ptr<TAttribute> attr(TAttrSymb s, const char16_t* name, const char16_t* value, double number = 0) {
    return std::make_unique<TAttribute>(s, number, name, value, 65001);
}

TEST(AttributeListTest, Accessors) {
    TAttributeList list;
    list.Add(attr(ClassSy, u"CLASS", u"  B  a "));
    list.Add(attr(ClassSy, u"CLASS", u"second"));
    list.Add(attr(IDSy, u"ID", u"Main"));
    list.Add(attr(TitleSy, u"TITLE", u"A Tip"));
    list.Add(attr(WidthSy, u"WIDTH", u"-12.7", -12.7));
    // Only the first CLASS attribute counts: its words are lowercased, sorted and joined with
    // dots, so "  B  a " gives "a.b".
    EXPECT_EQ(list.TheClass(), u"a.b");
    EXPECT_EQ(list.TheID(), u"main");
    EXPECT_EQ(list.TheTitle(), u"A Tip");
    TAttribute* t = nullptr;
    ASSERT_TRUE(list.Find(WidthSy, t));
    // AsInteger truncates toward zero: -12.7 gives -12, not -13.
    EXPECT_EQ(t->AsInteger(), -12);
    EXPECT_DOUBLE_EQ(t->AsDouble(), -12.7);
    TAttribute* untouched = t;
    // A failed Find leaves the out pointer as it was.
    EXPECT_FALSE(list.Find(HrefSy, t));
    EXPECT_EQ(t, untouched);
    EXPECT_EQ(list.TheStyle(), nullptr);
    auto lines = list.CreateStringList();
    ASSERT_EQ(lines->count(), 5);
    // The lines keep the order the attributes were added in, as NAME=Value, so the ID is the
    // third.
    EXPECT_STREQ(lines->at(2)->c_str(), "ID=Main");

    auto copy = TAttributeList::CreateCopy(list);
    ASSERT_EQ(copy->Count(), 5);
    // The copy owns new attribute objects, yet the text of each is unchanged, blanks included.
    EXPECT_NE(copy->GetAttribute(0), list.GetAttribute(0));
    EXPECT_EQ(copy->GetAttribute(0)->Name, u"  B  a ");

    list.Clear();
    EXPECT_EQ(list.TheID(), u"");  // the cached id went with the tag
    list.Add(attr(ClassSy, u"CLASS", u" Foo "));
    EXPECT_EQ(list.TheClass(), u"foo");
    list.Clear();
    list.Add(attr(ClassSy, u"CLASS", u"x y x"));
    // Repeated words are kept rather than merged: "x y x" sorts to "x.x.y".
    EXPECT_EQ(list.TheClass(), u"x.x.y");
}

TEST(AttributeListTest, StyleIsParsedOnceAndOutlivesTheTag) {
    TAttributeList list;
    list.Add(attr(StyleAttrSy, u"STYLE", u"color: red; margin-left: 3px"));
    std::shared_ptr<const TProperties> first = list.TheStyle();
    ASSERT_NE(first, nullptr);
    // Red is stored in the low byte, so "red" reads as 0x0000FF.
    EXPECT_EQ(VarInt(first->Props[Color]), 0x0000FF);
    EXPECT_EQ(list.TheStyle(), first);
    EXPECT_EQ(VarStr(first->Props[MarginLeft]), u"3px");
    // The next tag's style is a set of its own; one kept from the tag before
    // keeps its values.
    list.Clear();
    list.Add(attr(StyleAttrSy, u"STYLE", u"color: #00ff00"));
    std::shared_ptr<const TProperties> next = list.TheStyle();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, first);
    EXPECT_EQ(VarInt(next->Props[Color]), 0x00FF00);
    EXPECT_EQ(VarInt(first->Props[Color]), 0x0000FF);
    list.Clear();
    EXPECT_EQ(VarStr(first->Props[MarginLeft]), u"3px");
}

TEST(TokenBuffersTest, Growth) {
    TCharCollection cc;
    // A new collection starts with room for 300 characters; after Clear it has none, and the next
    // add grows it by 50.
    EXPECT_EQ(cc.Capacity(), 300);
    cc.Add(u"abc", 7);
    cc.Add(u'd', 9);
    EXPECT_EQ(cc.AsString(), u"abcd");
    // Indices are 1-based and record, for each character, the position passed with it.
    EXPECT_EQ(cc.Indices(3), 7);
    EXPECT_EQ(cc.Indices(4), 9);
    cc.Clear();
    EXPECT_EQ(cc.Capacity(), 0);
    EXPECT_EQ(cc.AsString(), u"");
    cc.Add(u'x', 1);
    EXPECT_EQ(cc.Capacity(), 50);
    cc.Add(std::u16string(60, u'y'), 2);
    EXPECT_EQ(cc.Size(), 61);
    // A 60-character add into a 50-slot buffer grows it to the new size plus 50.
    EXPECT_EQ(cc.Capacity(), 61 + 50);
    cc.Add(u"", 3);
    EXPECT_EQ(cc.Size(), 61);

    TTokenObj tok;
    EXPECT_EQ(tok.Capacity(), 300);
    std::u16string expect;
    for (int i = 0; i < 301; ++i) {
        tok.AddUnicodeChar(char16_t(u'a' + i % 26), i);
        expect += char16_t(u'a' + i % 26);
    }
    // The 301st character grows the token from 300 to 350.
    EXPECT_EQ(tok.Capacity(), 350);
    EXPECT_EQ(tok.S(), expect);
    EXPECT_EQ(tok.Indices(301), 300);
    tok.AddString(cc);
    EXPECT_EQ(tok.Count(), 301 + 61);
    EXPECT_EQ(tok.Indices(302), 1);
    EXPECT_EQ(tok.S().size(), 362u);
    // Shrinking the capacity also truncates the content to that length.
    tok.SetCapacity(10);
    EXPECT_EQ(tok.Count(), 10);
    EXPECT_EQ(tok.S(), expect.substr(0, 10));
    tok.Clear();
    EXPECT_EQ(tok.S(), u"");
    EXPECT_EQ(tok.Count(), 0);
}

// Counts destructions through freed; FreeMe tells the list whether it may delete the object.
struct Anchor : TIDObject {
    explicit Anchor(int* freed, bool owned) : freed(freed), owned(owned) {}
    ~Anchor() override { ++*freed; }
    bool FreeMe() const override { return owned; }
    int32_t GetYPosition() const override { return 0; }
    int* freed;
    bool owned;
};

TEST(IDObjectListTest, NewerObjectsReplaceOlder) {
    int freed = 0;
    Anchor element(&freed, false);
    {
        TIDObjectList ids;
        ids.AddObject(u"Top", new Anchor(&freed, true));
        ids.AddObject(u"mid", &element);
        // Ids match case-insensitively, and the newer object replaces the older, deleting it only
        // if it is owned.
        ids.AddObject(u"TOP", &element);  // the same id in other letters
        EXPECT_EQ(freed, 1);              // the owned anchor went
        EXPECT_EQ(ids.Count(), 2);
        EXPECT_EQ(ids.GetObject(ids.IndexOf(u"top")), &element);
        ids.AddObject(u"mid", &element);  // the same object again stays alive
        EXPECT_EQ(freed, 1);
        ids.AddObject(u"end", new Anchor(&freed, true));
        EXPECT_EQ(ids.IndexOf(u"none"), -1);
    }
    EXPECT_EQ(freed, 2);  // the list freed its own anchor, not the element
}

}  // namespace
