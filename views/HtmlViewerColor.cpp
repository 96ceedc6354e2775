#include "views/HtmlViewerColor.h"

#include "html/viewer/WindowViewer.h"

namespace {
constexpr TColor kDefaultHtmlColor = 0xFCFFFF;
// The fixed background goes with a fixed text colour: a style's text colour
// (light in a dark style) would be drawn on the light page.
constexpr TColor kHtmlTextColor = 0x000000;
}  // namespace

TColor htmlViewerColor() { return kDefaultHtmlColor; }

bool setHtmlViewerColor(TControl* control) {
    auto* viewer = dynamic_cast<TWindowHtmlViewer*>(control);
    if (!viewer) return false;
    viewer->SetDefBackground(htmlViewerColor());
    viewer->SetDefFontColor(kHtmlTextColor);
    return true;
}
