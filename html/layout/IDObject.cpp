/*
 * Keeps an object's trimmed HTML id and its global id in one heap record, made only when one of
 * them is non-empty.
 */
#include "html/layout/IDObject.h"

#include "html/text/HtmlText.h"

TIDObject::TIDObject(std::u16string_view AHtmlID) {
    std::u16string id = htmltext::trim(AHtmlID);
    if (!id.empty()) FIds = std::make_unique<TIds>(TIds{std::move(id), {}});
}

const std::u16string& TIDObject::NoId() {
    static const std::u16string none;
    return none;
}

void TIDObject::SetGlobalId(std::u16string v) {
    // Clearing a global id that was never set allocates nothing.
    if (v.empty() && !FIds) return;
    if (!FIds) FIds = std::make_unique<TIds>();
    FIds->GlobalId = std::move(v);
}
