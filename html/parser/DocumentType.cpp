// The scans that look at a document before it is built: whether its doctype
// asks for standards mode, and the encoding its XML declaration names.
#include <functional>

#include "html/parser/HtmlParser.h"
#include "html/parser/HtmlPropStack.h"
#include "html/text/Buffer.h"
#include "html/text/CodePages.h"
#include "html/text/HtmlStrings.h"
#include "html/text/Properties.h"

namespace {

// Characters that make up one doctype word; a quote, white space or '>' ends the word.
bool isDocTypeChar(char16_t c) {
    return c == u'-' || c == u'.' || c == u'/' || c == u'_' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
           (c >= u'a' && c <= u'z');
}

bool startsWith(std::u16string_view S, std::u16string_view Prefix) { return S.substr(0, Prefix.size()) == Prefix; }

bool endsWith(std::u16string_view S, std::u16string_view Suffix) {
    return S.size() >= Suffix.size() && S.substr(S.size() - Suffix.size()) == Suffix;
}

}  // namespace

// The parser's reading state, put back when a scan ends however it ends:
// the scans read the buffer with a private stack and leave the parse as it
// was. Inside a scan "<" starts no comment (the scans read declarations
// themselves).
class THtmlParser::ScanScope {
public:
    // The private stack gets one property set, so reads and SIndex writes during the scan land
    // there instead of on the parse's stack. The buffer position is saved for the destructor.
    explicit ScanScope(THtmlParser& P)
        : FP(P), FStack(P.FPropStack), FInScript(P.InScript), FInComment(P.InComment), FLastChar(P.LastChar),
          FCh(P.LCh), FPosition(P.Doc ? P.Doc->Position() : 0) {
        FPrivate.Add(std::make_unique<TProperties>(&FPrivate, false));
        P.FPropStack = &FPrivate;
        P.InScript = true;
        P.InComment = false;
        P.LCh = 0;
    }
    // Restores every saved field and the buffer position, so that parsing resumes at the same
    // character after a scan.
    ~ScanScope() {
        FP.FPropStack = FStack;
        FP.InScript = FInScript;
        FP.InComment = FInComment;
        FP.LastChar = FLastChar;
        FP.LCh = FCh;
        if (FP.Doc) FP.Doc->SetPosition(FPosition);
    }
    ScanScope(const ScanScope&) = delete;
    ScanScope& operator=(const ScanScope&) = delete;

private:
    THtmlParser& FP;
    THtmlPropStack FPrivate;
    THtmlPropStack* FStack;
    bool FInScript, FInComment;
    TLastChar FLastChar;
    char16_t FCh;
    int FPosition;
};

void THtmlParser::NextCh() {
    if (!Doc) {
        LCh = 0;
        return;
    }
    // The stack's source index records where the character about to be read begins.
    if (FPropStack) FPropStack->SIndex = Doc->Position();
    LCh = Doc->NextChar();
    LastChar = lcOther;
}

std::u16string THtmlParser::GetDocTypeWord(bool& Result) {
    std::u16string word;
    while (isDocTypeChar(LCh)) {
        word += LCh;
        NextCh();
    }
    // Result is true only when a word was read; it does not decide the doctype.
    Result = !word.empty();
    return word;
}

// Returns true for a doctype that asks for standards mode. Examples: "html>" alone; PUBLIC
// "-//W3C//DTD HTML 4.01//EN", whose version word "4.01//EN" starts with "4.01"; and PUBLIC
// "-//W3C//DTD XHTML 1.0 Strict//EN", whose version starts with "1.". A quoted identifier starting
// with "http" counts when it ends with one of the listed DTD file names.
bool THtmlParser::DocTypeIsStandard(bool& Result) {
    SkipWhiteSpace();
    if (UpperCaseString(GetDocTypeWord(Result)) != u"HTML") return false;
    // "<!DOCTYPE html>": the character that ended the word, after any white
    // space, closes the declaration, whatever follows it.
    SkipWhiteSpace();
    if (LCh == u'>') return true;
    std::u16string word = UpperCaseString(GetDocTypeWord(Result));
    if (word != u"PUBLIC" && word != u"SYSTEM") return false;
    SkipWhiteSpace();
    if (LCh == u'"') NextCh();
    SkipWhiteSpace();
    word = UpperCaseString(GetDocTypeWord(Result));
    if (word == u"ABOUT") return true;
    if (word == u"HTTP") {
        std::u16string quoted;
        while (LCh != u'"' && LCh != 0) {
            quoted += LCh;
            NextCh();
        }
        for (const char16_t* dtd : {u"html40/strict.dtd", u"xhtml1-strict.dtd", u"xhtml-basic11.dtd",
                                    u"xhtml1-transitional.dtd", u"xhtml1-frameset.dtd", u"xhtml11.dtd"})
            if (endsWith(quoted, dtd)) return true;
        word = UpperCaseString(quoted);
    }
    if (word != u"-//W3C//DTD") return false;
    SkipWhiteSpace();
    word = UpperCaseString(GetDocTypeWord(Result));
    if (word == u"HTML") {
        SkipWhiteSpace();
        const std::u16string version = GetDocTypeWord(Result);
        if (startsWith(version, u"4.01") || startsWith(version, u"4.0/")) return true;
        SkipWhiteSpace();
        return startsWith(version, u"4.");
    }
    if (word == u"XHTML") {
        SkipWhiteSpace();
        std::u16string version = UpperCaseString(GetDocTypeWord(Result));
        if (version == u"BASIC") {
            SkipWhiteSpace();
            version = GetDocTypeWord(Result);
        }
        return startsWith(version, u"1.");
    }
    return false;
}

// Walks the tags before the content. It returns true as soon as a callback does, and false at the
// end of the text, at an html, head or body tag, or when reading throws. Other "<!" declarations
// are skipped up to their '>'.
bool THtmlParser::ScanPrologue(const std::function<bool()>& OnDocType,
                               const std::function<bool(const std::u16string& Target)>& OnInstruction) {
    try {
        for (;;) {
            while (LCh != u'<' && LCh != 0) NextCh();
            NextCh();
            if (LCh == 0) return false;
            std::u16string identifier;
            if (LCh == u'!') {
                NextCh();
                GetIdentifier(identifier);
                if (UpperCaseString(identifier) == u"DOCTYPE") {
                    if (OnDocType()) return true;
                } else {
                    while (LCh != u'>' && LCh != 0) NextCh();
                }
            } else if (LCh == u'?' && OnInstruction) {
                NextCh();
                GetIdentifier(identifier);
                if (OnInstruction(identifier)) return true;
            }
            GetIdentifier(identifier);
            SkipWhiteSpace();
            identifier = UpperCaseString(identifier);
            if (identifier == u"HTML" || identifier == u"HEAD" || identifier == u"BODY") return false;
        }
    } catch (const std::exception&) {}
    return false;
}

// Quirks mode is used unless a doctype asks for standards, and also when there is no buffer.
bool THtmlParser::ShouldUseQuirksMode() {
    if (!Doc) return true;
    ScanScope scope(*this);
    bool result = true;
    ScanPrologue(
        [&] {
            if (!DocTypeIsStandard(result)) return false;
            result = false;
            return true;
        },
        nullptr);
    return result;
}

// Returns true when no doctype comes first and the XML declaration names either no encoding or a
// known one, which then becomes the buffer's code page. A doctype before any declaration, or an
// unknown encoding, gives false.
bool THtmlParser::ProbeXmlEncoding() {
    if (!Doc) return true;
    ScanScope scope(*this);
    bool result = true;
    ScanPrologue(
        [&] {
            result = false;
            return true;
        },
        [&](const std::u16string& Target) {
            // Any other processing instruction lets the scan go on.
            if (Target != u"xml") return false;
            // The declaration's pseudo-attributes, up to "?>".
            while (LCh != u'>' && LCh != 0) {
                NextCh();
                std::u16string name;
                GetIdentifier(name);
                // Only name="value" with a double quote right after the '=' is read. A '?' means
                // that "?>" is near, so the loop goes on to the '>'.
                if (LCh == u'?') continue;
                if (name.empty() || LCh != u'=') continue;
                NextCh();
                if (LCh != u'"') continue;
                NextCh();
                std::u16string value;
                while (LCh != u'"' && LCh != 0) {
                    value += LCh;
                    NextCh();
                }
                // The first encoding ends the scan, whether or not it is known.
                if (name == u"encoding") {
                    const int codePage = CharsetNameToCodePage(value);
                    result = codePage >= 0;
                    if (result) Doc->SetCodePage(codePage);
                    return true;
                }
            }
            return true;
        });
    return result;
}
