#pragma once
// A selection's markup as a well-formed fragment: the elements open around
// the selection are opened before it, every element left open is closed
// after it, and end tags of elements it never opened are dropped.
#include <string>
#include <string_view>

// Before is the source up to the selection, Selected the selection's own
// source. The document's html, head and body elements are left out.
std::u16string WellFormedFragment(std::u16string_view Before, std::u16string_view Selected);
// The same over 8-bit text whose markup is ASCII (UTF-8): every other byte
// is taken as it stands.
std::string WellFormedFragment(std::string_view Before, std::string_view Selected);
