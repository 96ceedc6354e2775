// The character reader and the tokenizer of THtmlParser.
#include <utility>

#include "html/layout/ParserDocument.h"
#include "html/parser/AttributeNumbers.h"
#include "html/parser/CharReferences.h"
#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/Buffer.h"
#include "html/text/HtmlText.h"
#include "html/text/Properties.h"

namespace {

constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';
// Progress is reported each time the count of characters read reaches a multiple of this, and
// again whenever the end is read.
constexpr int ProgressStep = 4096;

bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isWhite(char16_t c) { return c == u' ' || c == u'\t' || c == CR || c == LF || c == u'\f'; }

// Only ASCII letters change, so lookups of element and attribute names ignore case, while other
// characters stay as written.
std::u16string upperAscii(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return s;
}

// The parser's character stream as a reference reader sees it.
class ParserSource : public ThtCharSource {
public:
    // Lets ReadCharReference consume characters through GetCh, so the character after a reference
    // goes through the same comment and include handling as any other.
    explicit ParserSource(THtmlParser& P) : FP(P) {}
    char16_t Current() const override { return FP.LCh; }
    void Advance() override { FP.GetCh(); }

private:
    THtmlParser& FP;
};

}  // namespace

int32_t THtmlParser::SIndex() const { return FPropStack ? FPropStack->SIndex : -1; }

// The code page of the innermost open element; without one, the text's own code page if it is not
// negative, else 0.
int THtmlParser::InnerCodePage() const {
    if (FPropStack && FPropStack->Last()) return FPropStack->Last()->CodePage();
    return Doc && Doc->CodePage() >= 0 ? Doc->CodePage() : 0;
}

// The readers of single characters are inline here, their only callers: a
// page is read one character at a time.
inline void THtmlParser::ReadRaw() {
    if (!Doc) {
        LCh = 0;
        return;
    }
    for (;;) {
        const int32_t before = Doc->Position();
        // Only the outermost text moves SIndex. While an included text is read, SIndex keeps the
        // last position of the text that included it, so every included character maps to the
        // directive.
        if (DocStack.empty() && FPropStack) FPropStack->SIndex = before;
        LCh = Doc->NextChar();
        // FReadPos is reset because its positions belong to the other buffer; the loop then reads
        // the interrupted text's next character.
        if (LCh == 0 && !DocStack.empty()) {
            // An included text ends: the interrupted one goes on.
            FIncluded.pop_back();
            Doc = DocStack.back();
            DocStack.pop_back();
            FReadPos[0] = FReadPos[1] = FReadPos[2] = -1;
            continue;
        }
        // FReadPos holds the positions of the last three characters read, oldest first; DoInclude
        // uses the oldest to step back.
        FReadPos[0] = FReadPos[1];
        FReadPos[1] = FReadPos[2];
        FReadPos[2] = before;
        break;
    }
    CountProgress();
}

inline void THtmlParser::CountProgress() {
    // Link counting and scans without a document report nothing.
    if (LinkSearch || !FPropStack || !FPropStack->Document) return;
    ++CharCount;
    if (LCh != 0 && CharCount % ProgressStep != 0) return;
    ReportProgress();
}

void THtmlParser::ReportProgress() {
    // Scales the position to the document's progress start. For example, position 500 of a size
    // 1000 with a start of 50 gives 25. The product is taken in 64 bits so large texts do not
    // overflow.
    const int64_t size = Doc->Size();
    if (size > 0)
        FPropStack->Document->ParserProgress(
            int32_t(int64_t(Doc->Position()) * FPropStack->Document->ParserProgressStart() / size));
}

inline void THtmlParser::ReadChar() {
    ReadRaw();
    // Most characters are none of the line ends, the tab and the end.
    if (LCh > CR) {
        LastChar = lcOther;
        return;
    }
    // The second character of a CR LF or LF CR pair is read over.
    if ((LCh == LF && LastChar == lcCR) || (LCh == CR && LastChar == lcLF)) ReadRaw();
    switch (LCh) {
    case u'\t':
        LCh = u' ';
        LastChar = lcOther;
        break;
    case LF:
        // Callers see a CR as the only line end.
        LCh = CR;
        LastChar = lcLF;
        break;
    case CR: LastChar = lcCR; break;
    default: LastChar = lcOther; break;
    }
    // This also fires for a declaration or include directive that is still open when the text
    // ends, since they set InComment too.
    if (LCh == 0 && InComment) throw EParseError("Open Comment at End of HTML File");
}

// Exhausted included texts are left here as in ReadRaw, so the lookahead returns 0 only at the end
// of the outermost text.
char16_t THtmlParser::PeekChar() {
    if (!Doc) return 0;
    for (;;) {
        const char16_t c = Doc->PeekChar();
        if (c != 0 || DocStack.empty()) return c;
        FIncluded.pop_back();
        Doc = DocStack.back();
        DocStack.pop_back();
        FReadPos[0] = FReadPos[1] = FReadPos[2] = -1;
    }
}

void THtmlParser::GetCh() {
    ReadChar();
    // Comments, declarations and "<%" tags vanish before the tokenizer sees them. In script text,
    // where InScript is set, they stay as written.
    while (LCh == u'<' && !InScript) {
        const char16_t next = PeekChar();
        if (next == u'!') {
            ReadChar();
            InComment = true;
            // LCh is now the first character after "<!".
            ReadChar();
            bool dashes = false;
            if (LCh == u'-') {
                ReadChar();
                if (LCh == u'-') {
                    ReadChar();
                    dashes = true;
                }
            }
            // "<!--#" is an include directive only when an include handler is set; otherwise it is
            // an ordinary comment.
            if (dashes && IncludeEvent && LCh == u'#') {
                DoInclude();
            } else if (dashes) {
                SkipCommentEnd();
            } else {
                // A doctype or another declaration ends at its ">".
                while (LCh != u'>' && LCh != 0) ReadChar();
                InComment = false;
            }
        } else if (next == u'%') {
            SkipServerTag();
        } else {
            break;
        }
        // The loop repeats in case another comment starts right after this one.
        ReadChar();  // the character after the ">" is examined the same way
    }
}

void THtmlParser::SkipCommentEnd() {
    // Two or more "-", blanks and line ends, an optional "!", then ">".
    for (;;) {
        while (LCh != u'-') ReadChar();
        int dashes = 0;
        while (LCh == u'-') {
            ++dashes;
            ReadChar();
        }
        if (dashes < 2) continue;
        while (LCh == u' ' || LCh == CR) ReadChar();
        if (LCh == u'!') ReadChar();
        if (LCh == u'>') break;
    }
    InComment = false;
}

void THtmlParser::SkipServerTag() {
    ReadChar();  // the "%"
    ReadChar();
    while (LCh != 0 && !(LCh == u'%' && PeekChar() == u'>')) ReadChar();
    if (LCh != 0) ReadChar();  // the ">"
}

void THtmlParser::DoInclude() {
    // The include's own reading must not touch the text run in progress.
    struct TokenAside {
        THtmlParser& P;
        std::unique_ptr<TTokenObj> Saved;
        // The saved token comes back in the destructor, even when reading the directive throws.
        explicit TokenAside(THtmlParser& AP) : P(AP), Saved(std::move(AP.LCToken)) {
            P.LCToken = std::make_unique<TTokenObj>();
        }
        ~TokenAside() { P.LCToken = std::move(Saved); }
    } aside(*this);

    // Moves past the "#".
    GetCh();
    std::u16string command;
    GetIdentifier(command);
    // GetIdentifier accepts "-", so in "#cmd-->" it took the "--". LCh is the ">", and FReadPos[0]
    // is the first "-". Re-reading from there lets SkipCommentEnd find "-->". Right after a switch
    // of texts the positions are -1 and no step back is made.
    if (LCh == u'>' && command.size() >= 2 && command.compare(command.size() - 2, 2, u"--") == 0) {
        // "<!--#cmd-->": the "--" belongs to the comment's end, not to the command.
        command.resize(command.size() - 2);
        if (FReadPos[0] >= 0) {
            Doc->SetPosition(FReadPos[0]);
            ReadChar();
        }
    }

    TStringList params;
    std::u16string name;
    for (;;) {
        SkipWhiteSpace();
        if (!GetIdentifier(name)) break;
        SkipWhiteSpace();
        std::u16string value;
        if (LCh == u'=') {
            GetCh();
            SkipWhiteSpace();
            if (LCh == u'"' || LCh == u'\'') {
                const char16_t quote = LCh;
                GetCh();
                while (LCh != quote && LCh != 0) {
                    if (LCh == u'&') {
                        value += GetEntity(InnerCodePage());
                    } else {
                        value += LCh == CR ? u' ' : LCh;
                        GetCh();
                    }
                }
                if (LCh == quote) GetCh();
            } else {
                // An unquoted value stops at "-" so it does not swallow the comment's closing
                // dashes.
                while (LCh != 0 && LCh != u' ' && LCh != CR && LCh != u'-' && LCh != u'>') {
                    value += LCh;
                    GetCh();
                }
            }
        }
        // A parameter without a value is passed as "name=".
        params.Add(htmltext::toUtf8(name + u"=" + value));
    }
    InComment = true;  // a comment inside the command may have cleared it
    SkipCommentEnd();

    // Past the depth limit the directive is still read over, but nothing is included.
    if (int(DocStack.size()) >= MaxIncludeDepth) return;
    std::unique_ptr<TBuffer> included;
    IncludeEvent(CallingObject, command, &params, included);
    if (!included) return;
    // The current text resumes when the included one ends, and FIncluded owns the included buffer
    // until then. The next read already comes from the included text.
    DocStack.push_back(Doc);
    Doc = included.get();
    FIncluded.push_back(std::move(included));
    FReadPos[0] = FReadPos[1] = FReadPos[2] = -1;
}

bool THtmlParser::GetIdentifier(std::u16string& Identifier) {
    Identifier.clear();
    if (!isLetter(LCh) && LCh != u'_') return false;
    do {
        Identifier += LCh;
        GetCh();
    } while (isLetter(LCh) || isDigit(LCh) || LCh == u'_' || LCh == u'-');
    return true;
}

void THtmlParser::SkipWhiteSpace() {
    while (isWhite(LCh)) GetCh();
}

std::u16string THtmlParser::GetEntity(int CodePage) {
    ParserSource source(*this);
    return ReadCharReference(source, CodePage);
}

void THtmlParser::Next() {
    LCToken->Clear();
    IsXhtmlEndSy = false;
    // The control character's token is empty; the "?" put in LCh is collected by the next text
    // run.
    if (LCh == 0) {
        Sy = EofSy;
    } else if (LCh <= 8) {
        // The control character reaches the text as a question mark.
        Sy = StringSy;
        LCh = u'?';
    } else if (LCh == u'<') {
        GetTag();
    } else {
        Sy = StringSy;
        GetTextRun(*LCToken);
    }
}

void THtmlParser::GetTag() {
    // The source position of the "<".
    TagIndex = SIndex();
    GetCh();
    bool endTag = false;
    if (LCh == u'/') {
        endTag = true;
        GetCh();
    }
    // "<?" starts a tag with no name, so "<?xml ...?>" becomes a CommandSy token that is read over
    // to its ">".
    if (LCh != u'?' && !isLetter(LCh)) {
        // Not a tag: the "<" is text of its own.
        Sy = StringSy;
        LCToken->AddUnicodeChar(u'<', TagIndex);
        return;
    }

    Sy = CommandSy;
    std::u16string name;
    while (isLetter(LCh) || isDigit(LCh) || LCh == u'_' || (LCh == u'/' && name.empty())) {
        name += LCh;
        GetCh();
    }
    if (!name.empty())
        if (const TResWord* word = ElementNames().Lookup(upperAscii(name))) Sy = endTag ? word->EndSym : word->Symbol;

    SkipWhiteSpace();
    Attributes->Clear();
    std::unique_ptr<TAttribute> attribute;
    while (GetAttribute(attribute)) Attributes->Add(std::move(attribute));

    while (LCh != u'>' && LCh != 0) {
        // Any "/" between the attributes and ">" marks the tag as self-closing, as in "<br/>".
        if (LCh == u'/') IsXhtmlEndSy = true;
        GetCh();
    }
    // The style and script readers start at the ">".
    if (LCh == u'>' && Sy != StyleSy && Sy != ScriptSy) GetCh();
}

bool THtmlParser::GetAttribute(std::unique_ptr<TAttribute>& Attribute) {
    SkipWhiteSpace();
    std::u16string name;
    while (LCh == u'$' || LCh == u'-' || LCh == u':' || isDigit(LCh) || isLetter(LCh)) {
        name += LCh;
        GetCh();
    }
    if (name.empty()) return false;
    name = upperAscii(std::move(name));
    TAttrSymb sym = OtherAttribute;
    if (const TSymbolRec* rec = AttributeNames().Lookup(name)) sym = rec->Value;

    SkipWhiteSpace();
    // A BORDER without a value counts as 1, and a value of "none" counts as 0.
    int32_t number = sym == BorderSy ? 1 : 0;
    std::u16string value;
    if (LCh == u'=') {
        GetCh();
        SkipWhiteSpace();
        if (LCh == u'"' || LCh == u'\'') {
            const char16_t quote = LCh;
            GetCh();
            while (LCh != quote && LCh != 0) {
                if (LCh == u'&') {
                    value += GetEntity(InnerCodePage());
                    // GetEntity has already moved past the reference, so there is no GetCh here.
                    continue;
                }
                // Line ends inside quotes are dropped, except in ALT and TITLE, where they become
                // a CR LF pair.
                if (LCh != CR) value += LCh;
                else if (sym == AltSy || sym == TitleSy) value += u"\r\n";
                GetCh();
            }
            if (LCh == quote) GetCh();
        } else {
            // A "/" is kept in an unquoted value, so in "<a href=x/>" the value is "x/".
            while (LCh != 0 && LCh != u'>' && LCh != u' ' && LCh != CR) {
                if (LCh == u'&') {
                    value += GetEntity(InnerCodePage());
                } else {
                    value += LCh;
                    GetCh();
                }
            }
            SkipWhiteSpace();
        }
    }
    if (!ValueToInteger(value, number) && sym == BorderSy && htmltext::lower(value) == u"none") number = 0;
    // The ID is registered at SIndex, which is now past the value. This does not happen during
    // link counting.
    if (sym == IDSy && !value.empty() && FPropStack && FPropStack->Document && !LinkSearch)
        FPropStack->Document->ParserAddIDName(value, SIndex());
    Attribute = std::make_unique<TAttribute>(sym, double(number), std::move(name), std::move(value), InnerCodePage());
    return true;
}

void THtmlParser::CollectTextRun(TTokenObj& Token, bool Pre) {
    // During link counting the characters are still consumed, so the position moves on, but
    // nothing is stored.
    const bool keep = !LinkSearch;
    FRun.Clear();
    for (;;) {
        const char16_t c = LCh;
        // Control characters (including the end), "<", and, in preformatted text, a line end all
        // stop the run. For example, "a  \r b" gives "a b" outside pre.
        if (c <= 8 || c == u'<' || (Pre && c == CR)) break;
        if (c == u'&') {
            const int32_t at = SIndex();
            const std::u16string text = GetEntity(InnerCodePage());
            if (keep) FRun.Add(text, at);
        } else if (!Pre && (c == u' ' || c == CR || c == LF || c == u'\t')) {
            if (keep) FRun.Add(u' ', SIndex());
            do GetCh();
            while (LCh == u' ' || LCh == CR || LCh == LF || LCh == u'\t');
        } else {
            if (keep) FRun.Add(c, SIndex());
            GetCh();
        }
    }
    if (keep) Token.AddString(FRun);
}

void THtmlParser::GetTextRun(TTokenObj& Token) { CollectTextRun(Token, false); }

void THtmlParser::GetPreTextRun(TTokenObj& Token) { CollectTextRun(Token, true); }

void THtmlParser::GetText(ThtWhiteSpaceStyle WhiteSpace, TTokenObj& Token) {
    if (WhiteSpace == wsPre) GetPreTextRun(Token);
    else GetTextRun(Token);
}
