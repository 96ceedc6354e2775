/*
 * Gives each enum of HtmlViewerTypes.h a type name and value names for the framework's type
 * information.
 */
#include "html/viewer/HtmlViewerTypes.h"

const TEnumInfo HTMLBorderStyleInfo{"THTMLBorderStyle", {"htFocused", "htNone", "htSingle"}};
const TEnumInfo HtmlFileTypeInfo{"THtmlFileType", {"HTMLType", "TextType", "ImgType", "XHtmlType", "OtherType"}};
// The names must stay in the order of THtmlViewerOption, whose values are also the bit positions
// htoSet uses.
const TEnumInfo HtmlViewerOptionInfo{
    "THtmlViewerOptions",
    {"htOverLinksActive", "htNoLinkUnderline", "htPrintTableBackground", "htPrintBackground", "htPrintMonochromeBlack",
     "htShowDummyCaret", "htShowVScroll", "htNoWheelMouse", "htNoLinkHilite", "htNoFocusRect",
     "htAllowHotSpotDblClick"}};
