#pragma once
// A text that most objects of a page leave empty (an id, a title, a link of
// a cell): empty, it takes one pointer and nothing on the heap, where a
// string would take four words in every object.
#include <memory>
#include <string>
#include <string_view>

class TRareText {
public:
    TRareText() = default;
    TRareText(std::u16string_view Text) { Assign(Text); }
    TRareText(const std::u16string& Text) { Assign(Text); }
    TRareText(const char16_t* Text) { Assign(Text); }
    TRareText(const TRareText& Other) { Assign(Other.Str()); }
    TRareText(TRareText&&) noexcept = default;
    TRareText& operator=(const TRareText& Other) {
        if (this != &Other) Assign(Other.Str());
        return *this;
    }
    TRareText& operator=(TRareText&&) noexcept = default;
    TRareText& operator=(std::u16string_view Text) {
        Assign(Text);
        return *this;
    }
    TRareText& operator=(const std::u16string& Text) {
        Assign(Text);
        return *this;
    }
    TRareText& operator=(const char16_t* Text) {
        Assign(Text);
        return *this;
    }

    const std::u16string& Str() const { return FText ? *FText : EmptyText(); }
    operator const std::u16string&() const { return Str(); }
    operator std::u16string_view() const { return Str(); }
    bool empty() const { return !FText; }
    size_t size() const { return FText ? FText->size() : 0; }
    void clear() { FText.reset(); }

    friend bool operator==(const TRareText& A, std::u16string_view B) { return std::u16string_view(A.Str()) == B; }
    friend bool operator!=(const TRareText& A, std::u16string_view B) { return !(A == B); }

private:
    static const std::u16string& EmptyText() {
        static const std::u16string empty;
        return empty;
    }
    void Assign(std::u16string_view Text) {
        // The new text is made before the old one goes: Text may view it.
        if (Text.empty()) FText.reset();
        else FText = std::make_unique<std::u16string>(Text);
    }

    std::unique_ptr<std::u16string> FText;
};
