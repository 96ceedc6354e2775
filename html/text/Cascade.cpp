// The cascade: the style-list keys that can match an element are looked up in
// a fixed order and merged; later merges win, so the order is the precedence.
#include <array>
#include <string>
#include <vector>

#include "html/text/Fonts.h"
#include "html/text/HtmlText.h"
#include "html/text/Lengths.h"
#include "html/text/Properties.h"
#include "html/text/StyleList.h"

using namespace htmltext;

namespace {

// Every class of Classes ("a.b") is among the element's classes.
bool ClassListContains(std::u16string_view ElementClasses, std::u16string_view Classes) {
    // Surrounding the list with dots lets each class be matched whole. For ".a.b." and Classes
    // "b.a", both ".b." and ".a." are found, giving true.
    const std::u16string list = u"." + std::u16string(ElementClasses) + u".";
    size_t i = 0;
    while (i <= Classes.size()) {
        const size_t dot = Classes.find(u'.', i);
        const std::u16string_view one = Classes.substr(i, dot == std::u16string_view::npos ? Classes.npos : dot - i);
        // Empty pieces, from doubled or trailing dots, are skipped rather than failing the match.
        if (!one.empty() && list.find(u"." + std::u16string(one) + u".") == std::u16string::npos) return false;
        if (dot == std::u16string_view::npos) break;
        i = dot + 1;
    }
    return true;
}

// Relies on the property indices from MarginTop to BorderSpacingVert forming one contiguous range.
bool isBoxIndex(int i) { return i >= MarginTop && i <= BorderSpacingVert; }

}  // namespace

void TProperties::MergeStyleEntry(const TProperties& S, bool FillOnly) {
    const ThtPropertyArray& mineToRead = Props;  // read without making room for values not set
    for (int i = 0; i < StoredPropCount; ++i) {
        const ThtVariant& v = S.Props[size_t(i)];
        // Empty and null values in the rule leave this element's value untouched.
        if (VarIsEmpty(v) || VarIsNull(v)) continue;
        // An AutoSentinel of a rule is "not given": it never resets a box value.
        if (isBoxIndex(i) && VarIsAuto(v)) continue;
        // In fill-only mode a value is written only where this element's own value is empty or
        // auto.
        if (FillOnly && !VarIsEmpty(mineToRead[size_t(i)]) && !VarIsAuto(mineToRead[size_t(i)])) continue;
        Props[size_t(i)] = v;
        Originals[size_t(i)] = true;
        // Font records are updated only after the element is marked as a link. Only properties up
        // to BackgroundColor, other than TextAlign, change each record.
        if (!InLink || !FIArray || i > BackgroundColor || i == TextAlign) continue;
        for (ThtFontInfo& fi : FIArray->Ar) {
            switch (i) {
            case FontFamily: {
                const std::u16string face = FindInstalledFont(VarToText(v));
                if (!face.empty()) fi.iName = face;
                break;
            }
            case FontSize:
                fi.iSize = VarIsNumeric(v) ? VarToDouble(v)
                                           : FontSizeToPoints(VarToText(v), UseQuirksMode(), fi.iSize, DefPointSize());
                break;
            case FontStyle:
                if (VarIsText(v, u"italic") || VarIsText(v, u"oblique")) fi.iStyle |= fsSet(fsItalic);
                else if (VarIsText(v, u"normal")) fi.iStyle &= ~fsSet(fsItalic);
                break;
            case FontWeight: {
                const std::u16string w = VarToText(v);
                // A weight containing "bold" sets bold, so "bolder" also sets it; a number such as
                // 700 sets bold through the last test.
                if (w.find(u"bold") != std::u16string::npos) fi.iStyle |= fsSet(fsBold);
                else if (w.find(u"normal") != std::u16string::npos) fi.iStyle &= ~fsSet(fsBold);
                else if (VarToInt(v, 0) >= 600) fi.iStyle |= fsSet(fsBold);
                break;
            }
            case TextDecoration:
                if (VarIsText(v, u"underline")) fi.iStyle |= fsSet(fsUnderline);
                else if (VarIsText(v, u"line-through")) fi.iStyle |= fsSet(fsStrikeOut);
                else if (VarIsText(v, u"none")) fi.iStyle &= ~(fsSet(fsUnderline) | fsSet(fsStrikeOut));
                break;
            case LetterSpacing: fi.iCharExtra = v; break;
            case Color: fi.iColor = TColor(VarToInt(v, 0)); break;
            case BackgroundColor: fi.ibgColor = TColor(VarToInt(v, clNone)); break;
            default: break;
            }
        }
    }
}

namespace {

// One element's view of the cascade: its values, the keys it tries, and the
// walk over its ancestors.
class TCascade {
public:
    TCascade(TProperties& E, TStyleList& Styles, std::u16string_view Tag, std::u16string_view ID,
             std::u16string_view Pseudo, int ParentIndex)
        : E(E), Styles(Styles), T(Tag), I(ID), P(Pseudo), J(ParentIndex) {}

    // Every key of the element, in precedence order, each applicable rule
    // once; Classes holds each class and, with several, the whole list.
    void Run(const std::vector<std::u16string>& Classes, const TProperties* AProp) {
        // For hover and visited, the bare tag and class keys are skipped; only keys carrying the
        // pseudo or the ID are tried.
        const bool plain = P.empty() || (P != u"hover" && P != u"visited");
        // For a link or visited anchor the "::" rules are applied first, so every later key
        // overrides them.
        if (T == u"a" && (P == u"link" || P == u"visited")) ApplyRulesForKey(u"::" + P, false);
        std::vector<std::pair<std::u16string, std::u16string>> keys;  // key, the class it was made for
        auto add = [&](std::u16string k, const std::u16string& c) { keys.emplace_back(std::move(k), c); };
        const std::u16string none;
        // Keys are collected from least to most specific. For tag "p" with class "x" and no ID or
        // pseudo, the keys are "p", ".x", "p.x".
        if (plain) add(T, none);
        if (!P.empty()) add(u":" + P, none);
        if (plain)
            for (const auto& c : Classes) {
                add(u"." + c, c);
                add(T + u"." + c, c);
            }
        if (!P.empty()) {
            add(T + u":" + P, none);
            for (const auto& c : Classes) {
                add(u"." + c + u":" + P, c);
                add(T + u"." + c + u":" + P, c);
            }
        }
        if (!I.empty()) {
            add(u"#" + I, none);
            add(T + u"#" + I, none);
            for (const auto& c : Classes) add(u"." + c + u"#" + I, c);
            if (!P.empty()) {
                add(u"#" + I + u":" + P, none);
                add(T + u"#" + I + u":" + P, none);
            }
            for (const auto& c : Classes) {
                add(T + u"." + c + u"#" + I, c);
                if (!P.empty()) {
                    add(u"." + c + u"#" + I + u":" + P, c);
                    add(T + u"." + c + u"#" + I + u":" + P, c);
                }
            }
        }
        // All simple rules apply before any descendant rule, and the inline properties override
        // both.
        for (const auto& k : keys) ApplyRulesForKey(k.first, false);
        for (const auto& k : keys) ApplyDescendantRules(k.first + u" ", k.second);
        if (AProp) E.MergeStyleEntry(*AProp, false);
        // The "::" rules are applied again in fill-only mode, supplying only values that nothing
        // else gave.
        if (T == u"a" && P != u"hover" && P != u"active") ApplyRulesForKey(u"::" + P, true);
    }

private:
    void ApplyRulesForKey(const std::u16string& Key, bool FillOnly) {
        int first;
        // Rules sharing a key occupy consecutive entries starting at the index Find gives.
        if (!Styles.Find(Key, first)) return;
        int last = first;
        while (last + 1 < Styles.Count() && CompareStyleKeys(Styles.Strings(last + 1), Key) == 0) ++last;
        // Fill-only keeps the first value written, so walking backwards lets the last rule win, as
        // it does when each merge overwrites.
        if (FillOnly)
            for (int i = last; i >= first; --i) E.MergeStyleEntry(*Styles.Objects(i), true);
        else
            for (int i = first; i <= last; ++i) E.MergeStyleEntry(*Styles.Objects(i), false);
    }

    void ApplyDescendantRules(const std::u16string& Prefix, const std::u16string& C) {
        int i;
        Styles.Find(Prefix, i);
        for (; i < Styles.Count(); ++i) {
            const std::u16string& key = Styles.Strings(i);
            // The scan covers the consecutive keys that begin with the prefix, compared without
            // case, and stops at the first that does not.
            if (key.size() < Prefix.size() || !equalsNoCase(std::u16string_view(key).substr(0, Prefix.size()), Prefix))
                break;
            if (!MatchDescendantRule(i, C)) break;
        }
    }

    bool MatchDescendantRule(int Index, const std::u16string& C) {
        const std::vector<ThtSelectorPart>& parts = Styles.SelectorParts(Index);
        if (parts.empty()) return false;
        const ThtSelectorPart& s = parts[0];
        // A subject part sharing neither element, class nor pseudo returns false, which ends the
        // scan of further keys.
        if (s.Element != T && s.Class != C && s.Pseudo != P) return false;
        // A single-part selector has no ancestors to check; the scan goes on without a merge here.
        if (parts.size() == 1) return true;
        // A subject that does not fully match this element merges nothing but lets the scan
        // continue.
        if (!(s.Element.empty() || s.Element == T) || !(s.Class.empty() || s.Class == C) ||
            !(s.ID.empty() || s.ID == I) || !(s.Pseudo == P || (s.Pseudo.empty() && P == u"link")))
            return true;
        TPropStack* stack = E.PropStack;
        if (!stack) return true;
        size_t k = 1;
        bool direct = s.Child;
        // Ancestors are walked from the parent down to stack entry 1; entry 0 is never compared.
        for (int j = std::min(J, stack->Count() - 1); j >= 1 && k < parts.size(); --j) {
            const TProperties& A = *stack->GetProp(j);
            const ThtSelectorPart& part = parts[k];
            const bool match =
                (part.Element.empty() || part.Element == A.PropTag) &&
                (part.Class.empty() || part.Class == A.PropClass || ClassListContains(A.PropClass, part.Class)) &&
                (part.ID.empty() || part.ID == A.PropID) && (part.Pseudo.empty() || part.Pseudo == A.PropPseudo);
            if (match) {
                // The rule is merged once its last part has matched an ancestor, which also ends
                // the walk.
                if (k + 1 == parts.size()) E.MergeStyleEntry(*Styles.Objects(Index), false);
                direct = part.Child;
                ++k;
            } else if (direct) {
                break;  // a required parent did not match
            }
        }
        return true;
    }

    TProperties& E;
    TStyleList& Styles;
    std::u16string T, I, P;
    int J;
};

}  // namespace

void TProperties::Combine(TStyleList& Styles, std::u16string_view Tag, std::u16string_view AClass,
                          std::u16string_view AnID, std::u16string_view Pseudo, std::u16string_view ATitle,
                          std::shared_ptr<const TProperties> AProp, int ParentIndexInPropStack) {
    // Relative sizes resolve once, against what the element inherited.
    double parentSize = DefPointSize();
    // Quirks-mode table cells ignore the inherited size and resolve relative sizes against the
    // default point size.
    if (!(UseQuirksMode() && (Tag == u"td" || Tag == u"th")) && VarIsNumeric(Props[FontSize]) &&
        VarToDouble(Props[FontSize]) > 0)
        parentSize = VarToDouble(Props[FontSize]);

    std::vector<std::u16string> classes;
    const std::u16string c = trim(AClass);
    if (!c.empty()) {
        size_t i = 0;
        // Classes split on dots, trimmed, with empty pieces skipped. "a.b" gives "a" and "b", then
        // "a.b" itself, tried last.
        for (size_t dot; (dot = c.find(u'.', i)) != std::u16string::npos; i = dot + 1)
            if (dot > i) classes.push_back(trim(c.substr(i, dot - i)));
        if (i < c.size()) classes.push_back(trim(c.substr(i)));
        if (classes.size() > 1) classes.push_back(std::u16string(AClass));
    }
    TCascade(*this, Styles, Tag, AnID, Pseudo, ParentIndexInPropStack).Run(classes, AProp.get());
    // A textual size left by the cascade becomes points, measured against the size saved before
    // the cascade ran.
    if (!VarIsNumeric(Props[FontSize]))
        Props[FontSize] = FontSizeToPoints(VarToText(Props[FontSize]), UseQuirksMode(), parentSize, DefPointSize());

    // These fields are what later elements compare against when this one is their ancestor in a
    // descendant rule.
    PropTag = Tag;
    PropClass = AClass;
    PropID = AnID;
    PropPseudo = Pseudo;
    PropStyle = std::move(AProp);
    if (!ATitle.empty()) PropTitle = ATitle;
    if (Pseudo == u"link") {
        if (!FIArray) FIArray = std::make_unique<TFontInfoArray>();
        // The search runs from the top of the stack, so the nearest entry holding this element is
        // used.
        int top = -1;
        if (PropStack)
            for (int k = PropStack->Count() - 1; k >= 0; --k)
                if (PropStack->GetProp(k) == this) {
                    top = k;
                    break;
                }
        CalcLinkFontInfo(Styles, top);
        InLink = true;
    }
}

void TProperties::CalcLinkFontInfo(TStyleList& Styles, int K) {
    if (!FIArray) FIArray = std::make_unique<TFontInfoArray>();
    SetFontBG();
    FillFontInfo(FIArray->Ar[0]);
    // When this element is not on the stack at K, all four records copy the plain one.
    if (!PropStack || K < 0 || K >= PropStack->Count() || PropStack->GetProp(K) != this) {
        for (int s = 1; s < 4; ++s) FIArray->Ar[size_t(s)] = FIArray->Ar[0];
        return;
    }
    // The other states are this element again, on temporary entries above it;
    // their ancestors are this element's.
    const int parent = K - 1;
    // Each state entry inherits from the entry below it and combines with parent K-1. Descendant
    // rules therefore see this element's real ancestors, not the temporary entries.
    auto state = [&](int at, int from, const char16_t* pseudo, int record) {
        std::unique_ptr<TProperties> p = PropStack->NewSet(UseQuirksMode());
        p->Inherit(u"", *PropStack->GetProp(from));
        TProperties* t = PropStack->Insert(at, std::move(p));
        t->Combine(Styles, PropTag, PropClass, PropID, pseudo, PropTitle, PropStyle, parent);
        t->SetFontBG();
        t->FillFontInfo(FIArray->Ar[size_t(record)]);
    };
    state(K + 1, K, u"visited", 1);
    // Hover is stacked on the visited entry, so record 3 holds both states.
    state(K + 2, K + 1, u"hover", 3);
    // The upper entry is deleted first so that index K+1 still names the visited entry.
    PropStack->Delete(K + 2);
    PropStack->Delete(K + 1);
    // Hover is rebuilt directly on the element, without visited, for record 2.
    state(K + 1, K, u"hover", 2);
    PropStack->Delete(K + 1);
}
