#pragma once
// A selection's markup as a well-formed fragment: the elements open around
// the selection are opened before it, every element left open is closed
// after it, and end tags of elements it never opened are dropped.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Before is the source up to the selection, Selected the selection's own
// source. The document's html, head and body elements are left out.
std::u16string WellFormedFragment(std::u16string_view Before, std::u16string_view Selected);
// The same over 8-bit text whose markup is ASCII (UTF-8): every other byte
// is taken as it stands.
std::string WellFormedFragment(std::string_view Before, std::string_view Selected);

// The elements open at places of one page's markup, kept while the page
// stays, so that the fragment of a selection far into a long page walks
// only the markup after the last place before the selection. The markup is
// Head followed by Source from From on; both stay as they are while the
// places are kept.
class ThtOpenElementPlaces {
public:
    ThtOpenElementPlaces(std::string_view Head, std::string_view Source, size_t From);
    ~ThtOpenElementPlaces();
    ThtOpenElementPlaces(const ThtOpenElementPlaces&) = delete;
    ThtOpenElementPlaces& operator=(const ThtOpenElementPlaces&) = delete;

    // WellFormedFragment of the markup up to Until in Source (Head, then
    // Source from From to Until) and Selected; nothing when a tag of Head
    // runs on past Head's end, where Head cannot be walked alone.
    std::optional<std::string> Fragment(size_t Until, std::string_view Selected);

private:
    struct Impl;
    std::unique_ptr<Impl> F;
};
