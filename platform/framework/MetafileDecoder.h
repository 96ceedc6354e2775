// Enhanced metafiles and Windows metafiles (placeable or plain) turned into
// SVG for the framework's metafile class to draw. The file's structure is
// checked and bounded before the decoding libraries see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Larger files are refused unread.
constexpr size_t MaxMetafileBytes = size_t(16) << 20;
// More records than this are refused.
constexpr uint32_t MaxMetafileRecords = uint32_t(1) << 18;
// The longest side a metafile picture may declare, in pixels.
constexpr int MaxMetafileSide = 1 << 15;

struct TDecodedMetafile {
    std::string Svg;
    // The picture's own size in screen pixels (96 per inch).
    int Width = 0, Height = 0;
    // The part of the SVG's user space the picture covers (none: the SVG's own).
    double ViewLeft = 0, ViewTop = 0, ViewWidth = 0, ViewHeight = 0;
};

enum class TMetafileKind { None, Enhanced, Placeable, Plain };

// By the header alone.
TMetafileKind DetectMetafileKind(const uint8_t* Data, size_t Size);

// None when the bytes are not a sound metafile, when the picture's own size
// has more than MaxPixels pixels or a side beyond MaxMetafileSide, or when
// decoding fails or takes more memory or time than a picture may.
std::optional<TDecodedMetafile> DecodeMetafile(const uint8_t* Data, size_t Size, int64_t MaxPixels);
