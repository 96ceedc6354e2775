#include "html/parser/HtmlParser.h"

#include "html/layout/ParserDocument.h"
#include "html/layout/Sections.h"
#include "html/layout/Selection.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/Buffer.h"

namespace {

// The text token's room (hundreds of units with their source indices) passes
// from one parser to the next, so that every page loaded does not allocate it
// again; a token grown large by a long text run is let go instead.
constexpr int KeptTokenCapacity = 4096;
thread_local std::unique_ptr<TTokenObj> SpareToken;

std::unique_ptr<TTokenObj> TakeToken() {
    if (!SpareToken) return std::make_unique<TTokenObj>();
    std::unique_ptr<TTokenObj> token = std::move(SpareToken);
    token->Clear();
    token->SetCapacity(TTokenObj::InitialCapacity);
    return token;
}

}  // namespace

THtmlParser::THtmlParser(TBuffer* ADoc)
    : LCToken(TakeToken()), Doc(ADoc), Attributes(std::make_unique<TAttributeList>()) {}

THtmlParser::~THtmlParser() {
    if (LCToken && !SpareToken && LCToken->Capacity() <= KeptTokenCapacity) SpareToken = std::move(LCToken);
}

void THtmlParser::SetNoBreak(bool Value) {
    FNoBreak = Value;
    if (FPropStack && FPropStack->Document) FPropStack->Document->ParserSetNoBreak(Value);
}

TProperties* THtmlParser::PushNewProp(TElemSymb Sym, std::u16string_view AClass, std::u16string_view AnID,
                                      std::u16string_view APseudo, std::u16string_view ATitle,
                                      std::shared_ptr<const TProperties> AProps) {
    return FPropStack->PushNewProp(Sym, AClass, AnID, APseudo, ATitle, std::move(AProps));
}

bool THtmlParser::InlineRoomLeft() const { return FPropStack->Count() < MaxPropDepth; }

void THtmlParser::PopProp() { FPropStack->PopProp(); }

void THtmlParser::PopAProp(TElemSymb Sym) { FPropStack->PopAProp(Sym); }
