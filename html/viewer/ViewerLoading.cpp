// Every way of loading a document into the viewer and the load sequence
// they all end in.
#include <algorithm>
#include <exception>
#include <streambuf>
#include <istream>

#include "html/layout/Images.h"
#include "html/parser/HtmlParser.h"
#include "html/text/Buffer.h"
#include "html/text/HtmlStrings.h"
#include "html/text/UrlUtils.h"
#include "html/viewer/HtmlFormat.h"
#include "html/viewer/HtmlViewer.h"
#include "html/viewer/PaintPanel.h"
#include "html/viewer/ViewerFiles.h"
#include "platform/framework/Forms.h"
#include "platform/framework/Streams.h"
#include "platform/runtime/TCString.h"
#include "platform/runtime/Translation.h"
#include "platform/runtime/Utf16.h"

namespace {

// The view's length is passed explicitly, since a string_view need not end in a null character.
String utf8(std::u16string_view s) { return wc2ch(s.data(), int(s.size())).str(); }

// A translated message with one "%s" filled in.
String message(const char* source, std::u16string_view arg = {}) {
    // Only the first "%s" is filled in. A translated text without one comes back unchanged, and
    // the argument is converted to UTF-8 before it is inserted.
    String text = zrnTranslateString(source).str();
    if (const size_t at = text.find("%s"); at != String::npos) text.replace(at, 2, utf8(arg));
    return text;
}

// Reads the bytes of a stream already in memory, without copying them.
class ByteStreamBuf : public std::streambuf {
public:
    // Only the get area is set, so the buffer can only be read. The vector must outlive every
    // stream that reads through this buffer.
    explicit ByteStreamBuf(std::vector<uint8_t>& bytes) {
        char* begin = reinterpret_cast<char*>(bytes.data());
        setg(begin, begin, begin + bytes.size());
    }
};

// Text put into an attribute value in double quotes.
std::u16string AttributeText(std::u16string_view s) {
    // The reserved size is a lower bound; each escaped character adds more. For example, a"b
    // becomes a&quot;b, so a reference holding a quote cannot end the src attribute early.
    std::u16string out;
    out.reserve(s.size());
    for (char16_t c : s) {
        switch (c) {
        case u'&': out += u"&amp;"; break;
        case u'"': out += u"&quot;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

// ---- the entry points

void THtmlViewer::LoadFromString(const std::u16string& S, const std::u16string& Reference, THtmlFileType DocType) {
    // The call is refused silently while a load or layout runs, before a buffer is built for it.
    if (IsProcessing()) return;
    LoadDocument(std::make_unique<TBuffer>(S, Reference, 1200), Reference, DocType);
}

// A null buffer or a non-positive length loads an empty document, which still replaces the page
// shown.
void THtmlViewer::LoadFromBuffer(const char16_t* Buffer, int32_t BufLenTChars, const std::u16string& Reference) {
    const std::u16string text = Buffer && BufLenTChars > 0 ? std::u16string(Buffer, size_t(BufLenTChars)) : u"";
    LoadFromString(text, Reference, HTMLType);
}

void THtmlViewer::LoadTextFromString(const std::u16string& S) { LoadFromString(S, u"", TextType); }

// The list's text is taken as UTF-8 and converted to UTF-16 before loading.
void THtmlViewer::LoadStrings(const TStrings& Strings, const std::u16string& Reference) {
    LoadFromString(zrx_utf8::toUtf16(Strings.Text()), Reference, HTMLType);
}

void THtmlViewer::LoadTextStrings(const TStrings& Strings) {
    LoadFromString(zrx_utf8::toUtf16(Strings.Text()), u"", TextType);
}

// There is no processing check here; LoadDocument makes it and frees the refused buffer.
void THtmlViewer::LoadFromDocument(std::unique_ptr<TBuffer> Document, const std::u16string& Reference,
                                   THtmlFileType DocType) {
    LoadDocument(std::move(Document), Reference, DocType);
}

void THtmlViewer::LoadFromStream(TStream* AStream, const std::u16string& Reference, THtmlFileType DocType) {
    if (IsProcessing() || !AStream) return;
    LoadStream(AStream, Reference, DocType);
}

// Rewinding makes the whole stream the document, whatever was read from it before.
void THtmlViewer::LoadStream(TStream* AStream, const std::u16string& Reference, THtmlFileType DocType) {
    AStream->SetPosition(0);
    if (DocType == HTMLType || DocType == TextType || DocType == XHtmlType) {
        // The bytes stay alive until LoadDocument returns, because the istream reads them in
        // place.
        std::vector<uint8_t> bytes = AStream->ReadRest();
        ByteStreamBuf buf(bytes);
        std::istream in(&buf);
        LoadDocument(std::make_unique<TBuffer>(in, Reference), Reference, DocType);
        return;
    }
    // A picture: a page of one image, whose request the stream answers.
    const std::u16string page = u"<img src=\"" + AttributeText(Reference) + u"\">";
    // The stream is not owned and is valid only during this call, so it is cleared on both the
    // normal and the throwing path.
    FImageStream = AStream;
    try {
        LoadDocument(std::make_unique<TBuffer>(page, u"", 1200), Reference, HTMLType);
    } catch (...) {
        FImageStream = nullptr;
        throw;
    }
    FImageStream = nullptr;
}

void THtmlViewer::LoadFromFile(const std::u16string& FileName, THtmlFileType DocType) {
    if (IsProcessing() || FileName.empty()) return;
    // The old state is taken before the load. The history gets an entry only when the file or its
    // type changed, so loading the same file again adds none. If LoadFile throws, formData is
    // freed and the history stays as it was.
    const std::u16string oldFile = FCurrentFile, oldTitle = FTitle;
    const ThvPosition oldPos = Position();
    const THtmlFileType oldType = FCurrentFileType;
    // Freed with this function unless the history takes it.
    std::unique_ptr<ThvFormData> formData = FSectionList->GetFormcontrolData();
    LoadFile(FileName, DocType);
    if (FCurrentFile != oldFile || FCurrentFileType != oldType)
        BumpHistory(oldFile, oldTitle, oldPos, std::move(formData), oldType);
}

void THtmlViewer::LoadFile(const std::u16string& FileName, THtmlFileType DocType) {
    std::u16string name, dest;
    // The destination part is split off, the name is made absolute, and the destination is put
    // back onto the reference so LoadDocument can scroll to it.
    SplitUrlDestination(FileName, name, dest);
    if (!name.empty()) name = ExpandLocalFileName(name);
    // Checked before anything changes: a file that is not there leaves the page as it was.
    if (!FileExists(utf8(name))) throw EhtLoadError(message("Не удается найти '%s'.", name));
    // The stream lives only for this call; LoadStream reads all of it, or hands it on for the
    // picture page, before returning.
    TFileStream stream(utf8(name), fmOpenRead | fmShareDenyWrite);
    LoadStream(&stream, name + dest, DocType);
}

void THtmlViewer::Load(const std::u16string& Url) { LoadFromFile(Url, HTMLType); }

void THtmlViewer::LoadTextFile(const std::u16string& FileName) { LoadFromFile(FileName, TextType); }

void THtmlViewer::LoadImageFile(const std::u16string& FileName) { LoadFromFile(FileName, ImgType); }

// The scroll position is restored after the reload. Reloading the same file and type adds no
// history entry.
void THtmlViewer::Reload() {
    if (FCurrentFile.empty()) return;
    const ThvPosition pos = Position();
    LoadFromFile(FCurrentFile, FCurrentFileType);
    SetPosition(pos);
}

// ---- the load sequence

void THtmlViewer::LoadDocument(std::unique_ptr<TBuffer> Document, const std::u16string& Reference,
                               THtmlFileType DocType) {
    // The buffer is the viewer's from here on: refused, failed or replaced, it is freed once.
    if (IsProcessing()) return;
    // The type and null checks throw before SetProcessing, so a rejected call leaves the viewer
    // unchanged.
    std::u16string name, dest;
    SplitUrlDestination(Reference, name, dest);
    if (DocType == ImgType) throw EhtException(message("LoadDocument with DocType = 'ImgType' not supported."));
    if (!Document)
        throw EhtException(message("LoadDocument requires document to load. Parameter 'Document' must not be nil."));

    SetProcessing(true);
    ++FLoadCount;
    const std::u16string oldFile = FCurrentFile;
    // The cursor is changed only when it is to look different, and always put back.
    const bool cursorSet = LoadCursor() != crDefault && Screen;
    const TCursor oldCursor = Screen ? Screen->Cursor() : crDefault;
    if (cursorSet) Screen->SetCursor(LoadCursor());

    // The cleanup runs in a fixed order: end the progress, allow drawing, restore the cursor, then
    // turn processing off. An error from ending the progress or from SetProcessing is held so the
    // later steps still run, and the first error is rethrown at the end.
    auto finish = [&] {
        FPaintPanel->Invalidate();
        std::exception_ptr error;
        try {
            htProgressEnd();
        } catch (...) {
            error = std::current_exception();
        }
        FViewerState &= ~vsSet(vsDontDraw);
        if (cursorSet) Screen->SetCursor(oldCursor);
        try {
            SetProcessing(false);
        } catch (...) {
            if (!error) error = std::current_exception();
        }
        if (error) std::rethrow_exception(error);
    };

    try {
        // Drawing is blocked while the section list is half built. The refresh values are reset so
        // that a meta refresh of the previous document cannot fire for this one.
        FViewerState |= vsSet(vsDontDraw);
        FRefreshDelay = 0;
        FRefreshURL.clear();
        FSectionList->ProgressStart = 75;
        htProgressInit();

        // Quirks mode applies only to HTMLType. XHTML and text always use standards mode.
        // Detection reads the buffer before it is moved into FDocument.
        bool quirks = false;
        if (DocType == HTMLType) {
            switch (FQuirksMode) {
            case qmDetect: quirks = THtmlParser(Document.get()).ShouldUseQuirksMode(); break;
            case qmStandards: quirks = false; break;
            case qmQuirks: quirks = true; break;
            }
        }
        FUseQuirksMode = quirks;
        FSectionList->FUseQuirksMode = quirks;

        // InitLoad empties the section list, so the old page's sections are gone from here on.
        InitLoad();

        FCaretPos = 0;
        Sel1 = -1;
        if (OnSoundRequest()) OnSoundRequest()(this, u"", 1, true);

        FDocument = std::move(Document);
        FCurrentFile = name;
        FCurrentFileType = DocType;

        // The handler receives FDocument and may replace it, so the null check is made again after
        // it. The source index is reset either way.
        if (OnParseBegin()) OnParseBegin()(this, FDocument);
        FSourceIndex.reset();  // of the source shown before, or of one the handler replaced
        if (!FDocument)
            throw EhtException(
                message("LoadDocument requires document to load. Parameter 'Document' must not be nil."));

        {
            // The parser is scoped so it is gone before OnParseEnd runs. A base given by the
            // document wins over FBaseEx.
            THtmlParser parser(FDocument.get());
            if (DocType == HTMLType || DocType == XHtmlType) {
                parser.SetIsXHTML(DocType == XHtmlType);
                parser.ParseHtml(
                    FSectionList.get(), OnInclude(), OnSoundRequest(),
                    [this](TObject* Sender, const std::u16string& HttpEq, const std::u16string& Name,
                           const std::u16string& Content) { HtmlMeta(Sender, HttpEq, Name, Content); },
                    OnLink());
            } else {
                parser.ParseText(FSectionList.get());
            }
            FTitle = parser.Title();
            FBase = parser.Base().empty() ? FBaseEx : parser.Base();
            FBaseTarget = parser.BaseTarget();
        }
        if (OnParseEnd()) OnParseEnd()(this);
        FSectionList->GetBackgroundBitmap();
        DoLayout();

        CheckVisitedLinks();

        // When no destination is found, a different document starts at the top. The same file
        // loaded again keeps its vertical position, clamped to its new height.
        if (!PositionTo(dest)) {
            if (FCurrentFile.empty() || FCurrentFile != oldFile) {
                ScrollTo(0);
                FHScrollBar->SetPosition(0);
            } else {
                // The same document again: the same place, within its new height.
                ScrollTo(FVScrollBar->Position());
            }
        }
    } catch (...) {
        // Errors from the cleanup are swallowed so the original exception is the one that
        // propagates.
        try {
            finish();
        } catch (...) {}
        throw;
    }
    finish();

    // The refresh event fires after processing is off, so its handler can start a new load.
    if (FRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(this, FRefreshDelay, FRefreshURL);
}

void THtmlViewer::InitLoad() {
    // A cache is created only when none is set. It is marked local so that Clear empties it;
    // SetImageCache removes that mark.
    if (!FSectionList->ImageCache) {
        auto cache = std::make_shared<ThtImageCache>();
        cache->SetCacheCount(ImageCacheCount());
        FSectionList->ImageCache = std::move(cache);
        FViewerState |= vsSet(vsLocalImageCache);
    }
    FSectionList->Clear();
    FSectionList->FUseQuirksMode = FUseQuirksMode;
    FSectionList->SetStyleElements(FStyleElements);
    FSectionList->ImageCache->BumpAndCheck();
    SetFontsOfDocument();
}

void THtmlViewer::SetFontsOfDocument() {
    FSectionList->SetFonts(zrx_utf8::toUtf16(DefFontName()), zrx_utf8::toUtf16(DefPreFontName()), DefFontSize(),
                           DefFontColor(), DefHotSpotColor(), DefVisitedLinkColor(), DefOverLinkColor(),
                           DefBackground(), htoHas(FOptions, htOverLinksActive), !htoHas(FOptions, htNoLinkUnderline),
                           CodePage(), CharSet(), MarginHeight(), MarginWidth());
}

void THtmlViewer::Clear() {
    // Like the loads, Clear does nothing during processing. Both timers stop first so neither tick
    // works on the emptied page.
    if (IsProcessing()) return;
    FHTMLTimer->SetEnabled(false);
    FImagesInserted->SetEnabled(false);
    FSectionList->FUseQuirksMode = FUseQuirksMode;
    FSectionList->SetStyleElements(FStyleElements);
    FSectionList->Clear();
    // Only a cache this viewer created itself is cleared; one handed in through SetImageCache
    // keeps its images.
    if ((FViewerState & vsSet(vsLocalImageCache)) && FSectionList->ImageCache) FSectionList->ImageCache->Clear();
    FSourceIndex.reset();
    FDocument.reset();
    FCurrentFile.clear();
    FCurrentFileType = HTMLType;
    SetFontsOfDocument();
    FBase.clear();
    FBaseEx.clear();
    FBaseTarget.clear();
    FTitle.clear();
    // The empty page has no height, and the view starts at its top.
    FMaxVertical = 0;
    FScrollWidth = 0;
    FSectionList->SetYOffset(0);
    FVScrollBar->SetVisible(false);
    FHScrollBar->SetVisible(false);
    FCaretPos = 0;
    Sel1 = -1;
    if (OnSoundRequest()) OnSoundRequest()(this, u"", 1, true);
    Invalidate();
    FPaintPanel->Invalidate();
}

// ---- what the page holds

std::u16string THtmlViewer::DocumentSource() const {
    // The text is taken from after the byte order mark. The buffer's position is saved and
    // restored, so this const method leaves the buffer where it was.
    if (!FDocument) return {};
    const int saved = FDocument->Position();
    FDocument->SetPosition(int(FDocument->BomLength()));
    std::u16string text = FDocument->AsString();
    FDocument->SetPosition(saved);
    return text;
}

// Without a document, the viewer's own code page is returned.
int THtmlViewer::DocumentCodePage() const { return FDocument ? FDocument->CodePage() : CodePage(); }
