/*
 * Holds an XML document as a tree of TCXMLNode objects, each a TCString with its element name plus
 * attributes, trimmed text, attached comments and owned children, and reads and writes such trees
 * through TCXMLBaseParser. Loading passes the bytes to readXmlDocSafely, converts libxml2's tree
 * into ours iteratively, and outside macro mode keeps libxml2's canonical form of the document on
 * the new root. Each change to a node calls touch, which drops that kept form at the top of the
 * tree, so calcHesh feeds it only while the tree is as loaded. Saving checks names and encodings
 * before writing indented text.
 */
#include "platform/core/config/XmlNode.h"

#include <fcntl.h>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/config/CfgMacros.h"
#include "platform/core/config/XmlSafeRead.h"
#include "platform/runtime/Log.h"
#include "platform/runtime/Messages.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/MarkupEscape.h"
#include "platform/runtime/Translation.h"

// Fixed, untranslated texts for the XML result codes; any other code gives nullptr.
const char* xmlErrorText(KResult code) {
    switch (code) {
    case XML_E_OPEN: return "Файл XML не может быть прочитан";
    case XML_E_SYNTAX: return "Нарушен формат XML";
    case XML_E_DTD: return "Описания DOCTYPE и сущностей в XML не допускаются";
    case XML_E_WRITE: return "Файл XML не может быть записан";
    case XML_E_TOOLARGE: return "Файл XML превышает допустимый размер";
    case XML_E_NOROOT: return "Нет данных или имени файла для сохранения XML";
    case XML_E_ENCODING: return "Значение XML не в кодировке UTF-8";
    default: return nullptr;
    }
}

bool xmlTextToBool(const char* text, bool def) {
    if (!text) return def;
    TCString t(text);
    t.trim();
    // The value is trimmed and compared without case against these words: " Yes " gives true,
    // "off" false, and anything else, such as "2" or an empty string, leaves def.
    static const char* const yes[] = {"true", "yes", "1", "да", "так", "on"};
    static const char* const no[] = {"false", "no", "0", "нет", "ні", "off"};
    for (const char* y : yes)
        if (t.equalsIC(y)) return true;
    for (const char* n : no)
        if (t.equalsIC(n)) return false;
    return def;
}

bool isValidXMLName(const char* name) {
    if (!name || !*name) return false;
    // No namespaces in our files: a colon is refused as well.
    if (std::strchr(name, ':')) return false;
    // xmlValidateName returns 0 for a valid name; the second argument 0 refuses leading and
    // trailing blanks.
    return xmlValidateName(reinterpret_cast<const xmlChar*>(name), 0) == 0;
}

// ---------------------------------------------------------------- TCXMLNode

TCXMLNode::TCXMLNode(const char* name, const TCXMLAttrs* attrs) : TCString(name) {
    // The attribute list is copied, so the caller keeps its own.
    if (attrs) attrs_ = *attrs;
}

// Children are owned: destroying a node deletes its whole subtree.
TCXMLNode::~TCXMLNode() { clearNodes(); }

TCXMLNode* TCXMLNode::at(int i) const {
    // Negative or out-of-range indexes give nullptr instead of failing.
    return i >= 0 && static_cast<size_t>(i) < children_.size() ? children_[static_cast<size_t>(i)] : nullptr;
}

TCXMLNode* TCXMLNode::top() {
    TCXMLNode* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

TCXMLNode* TCXMLNode::addNode(TCXMLNode* child) { return insertNode(nodesCount(), child); }

TCXMLNode* TCXMLNode::insertNode(int index, TCXMLNode* child) {
    // A null child or the node itself is refused; a child still under another parent is detached
    // there first, so a node never sits in two child lists.
    if (!child || child == this) return nullptr;
    if (child->parent_) child->parent_->detachNode(child);
    // Out-of-range positions are clamped: -5 inserts first, and any index past nodesCount appends,
    // which is how addNode appends.
    index = std::clamp(index, 0, nodesCount());
    children_.insert(children_.begin() + index, child);
    child->parent_ = this;
    // Changing the child list discards the loaded canonical form kept at the top of this tree.
    touch();
    return child;
}

TCXMLNode* TCXMLNode::addChild(const char* name) { return addNode(createChild(name, nullptr)); }

TCXMLNode* TCXMLNode::detachNode(TCXMLNode* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    // A node that is not a direct child is left alone and nullptr returned; on success the caller
    // owns the detached node.
    if (it == children_.end()) return nullptr;
    children_.erase(it);
    child->parent_ = nullptr;
    touch();
    return child;
}

bool TCXMLNode::removeNode(TCXMLNode* child) {
    if (!detachNode(child)) return false;
    // Unlike detachNode, removeNode also deletes the child and its subtree.
    delete child;
    return true;
}

void TCXMLNode::clearNodes() {
    // Deleting children one by one keeps the stack flat for wide trees;
    // depth is bounded by the parser's own nesting limit.
    std::vector<TCXMLNode*> kids;
    kids.swap(children_);
    if (!kids.empty()) touch();
    for (TCXMLNode* c : kids) {
        // The parent link is cut before deletion so the child's destructor, which runs clearNodes
        // and touch on its own subtree, stops at the child instead of walking into this
        // half-cleared node.
        c->parent_ = nullptr;
        delete c;
    }
}

int TCXMLNode::indexOf(const TCXMLNode* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == child) return static_cast<int>(i);
    return -1;
}

TCXMLNode* TCXMLNode::findChild(const char* name) const {
    if (!name || !*name) return nullptr;
    for (TCXMLNode* c : children_)
        if (c->compare(name) == 0) return c;
    for (TCXMLNode* c : children_)
        if (c->compareIC(name) == 0) return c;
    return nullptr;
}

TCXMLNode* TCXMLNode::findNode(const char* path) const {
    if (!path) return nullptr;
    const TCXMLNode* n = this;
    const char* p = path;
    // A leading backslash makes the path absolute, starting from the top of the tree.
    if (*p == '\\') {
        while (n->parent_) n = n->parent_;
        while (*p == '\\') ++p;
    }
    // An empty path, or one of backslashes only, names the starting node itself.
    if (!*p) return const_cast<TCXMLNode*>(n);
    while (*p) {
        const char* e = std::strchr(p, '\\');
        // Steps are split at backslashes: "a\b" finds child "a", then its child "b"; empty steps
        // from doubled backslashes are skipped.
        const std::string step = e ? std::string(p, e) : std::string(p);
        if (!step.empty()) {
            n = n->findChild(step.c_str());
            if (!n) return nullptr;
        }
        if (!e) break;
        p = e + 1;
    }
    return const_cast<TCXMLNode*>(n);
}

const TCXMLAttr* TCXMLNode::attrAt(int i) const {
    return i >= 0 && static_cast<size_t>(i) < attrs_.size() ? &attrs_[static_cast<size_t>(i)] : nullptr;
}

const TCString* TCXMLNode::findAttr(const char* name) const {
    if (!name) return nullptr;
    for (const auto& a : attrs_)
        if (a.name.compare(name) == 0) return &a.value;
    return nullptr;
}

bool TCXMLNode::hasAttr(const char* name) const { return findAttr(name) != nullptr; }

TCString TCXMLNode::getStringAttr(const char* name, const char* def) const {
    const TCString* v = findAttr(name);
    return v ? *v : TCString(def);
}

int32_t TCXMLNode::getIntAttr(const char* name, int base, int32_t def) const {
    const TCString* v = findAttr(name);
    // A missing attribute gives def; a present one is converted by asInt with the given base and
    // def.
    return v ? v->asInt(base, def) : def;
}

int64_t TCXMLNode::getInt64Attr(const char* name, int base, int64_t def) const {
    const TCString* v = findAttr(name);
    return v ? v->asInt64(base, def) : def;
}

bool TCXMLNode::getBoolAttr(const char* name, bool def) const {
    const TCString* v = findAttr(name);
    // A present attribute is read with the same yes and no words as xmlTextToBool.
    return v ? xmlTextToBool(v->c_str(), def) : def;
}

namespace {

// Well-formed UTF-8: no stray or overlong sequences, no surrogates.
bool isUtf8(std::string_view s) {
    // Each lead byte sets the number n of continuation bytes and its payload bits; every
    // continuation byte must have the form 10xxxxxx and adds six bits.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t n;
        char32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid: its last byte, at i + n, must lie
        // inside the text.
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        // least[n] is the smallest code point that needs n continuation bytes, so overlong forms
        // fail: C0 80 decodes to 0, below 0x80. Values above 0x10FFFF and UTF-16 surrogates are
        // refused as well.
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

KResult TCXMLNode::setAttr(const char* name, const char* value) {
    // An empty or null name gives XML_E_WRITE and a value that is not UTF-8 gives XML_E_ENCODING,
    // both before anything is changed or touched.
    if (!name || !*name) return XML_E_WRITE;
    if (value && !isUtf8(value)) return XML_E_ENCODING;
    touch();
    for (auto& a : attrs_)
        if (a.name.compare(name) == 0) {
            // An existing attribute keeps its position and only its value changes; a null value is
            // stored as empty.
            a.value = value ? value : "";
            return 0;
        }
    // A new name is appended, so attributes are written in the order they were first set.
    attrs_.push_back({TCString(name), TCString(value ? value : "")});
    return 0;
}

KResult TCXMLNode::setText(const char* text) {
    // An invalid text leaves the old text in place.
    if (text && !isUtf8(text)) return XML_E_ENCODING;
    text_ = text ? text : "";
    touch();
    return 0;
}

void TCXMLNode::setIntAttr(const char* name, int64_t value) { setAttr(name, std::to_string(value).c_str()); }

// "Yes" and "No" are among the words xmlTextToBool reads back.
void TCXMLNode::setBoolAttr(const char* name, bool value) { setAttr(name, value ? "Yes" : "No"); }

bool TCXMLNode::removeAttr(const char* name) {
    // Only the first attribute of that name, compared with case, is removed.
    for (auto it = attrs_.begin(); it != attrs_.end(); ++it)
        if (it->name.compare(name) == 0) {
            attrs_.erase(it);
            touch();
            return true;
        }
    return false;
}

namespace {

// Splits "a\b.attr" into the node path and the attribute name (empty: text).
void splitValuePath(const char* path, std::string& nodePath, std::string& attr) {
    // The attribute is what follows the last dot, but only when that dot comes after the last
    // backslash: "a\b.id" gives node "a\b" and attribute "id", while "a.b\c" is a node path with
    // no attribute.
    const std::string p(path ? path : "");
    const size_t slash = p.rfind('\\');
    const size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        nodePath = p.substr(0, dot);
        attr = p.substr(dot + 1);
    } else {
        nodePath = p;
        attr.clear();
    }
}

}  // namespace

bool TCXMLNode::hasValue(const char* path) const {
    std::string np, attr;
    splitValuePath(path, np, attr);
    const TCXMLNode* n = findNode(np.c_str());
    if (!n) return false;
    // Without an attribute part the value exists whenever the node does.
    return attr.empty() ? true : n->hasAttr(attr.c_str());
}

TCString TCXMLNode::getValue(const char* path, const char* def) const {
    std::string np, attr;
    splitValuePath(path, np, attr);
    const TCXMLNode* n = findNode(np.c_str());
    if (!n) return TCString(def);
    // An existing node returns its text even when empty; def applies only to a missing node or
    // attribute.
    if (attr.empty()) return n->text_;
    return n->getStringAttr(attr.c_str(), def);
}

int32_t TCXMLNode::getIntValue(const char* path, int base, int32_t def) const {
    // Testing existence first means a missing value gives def rather than the conversion of an
    // empty string.
    if (!hasValue(path)) return def;
    return getValue(path).asInt(base, def);
}

bool TCXMLNode::getBoolValue(const char* path, bool def) const {
    if (!hasValue(path)) return def;
    return xmlTextToBool(getValue(path).c_str(), def);
}

TCXMLNode* TCXMLNode::createChild(const char* name, const TCXMLAttrs* attrs) const {
    return new TCXMLNode(name, attrs);
}

TCXMLNode* TCXMLNode::duplicate() const {
    // A copy is made through the parent's createChild when there is a parent; the copy itself
    // starts without a parent, and the loaded canonical form is not copied.
    TCXMLNode* copy = parent_ ? parent_->createChild(c_str(), &attrs_) : createChild(c_str(), &attrs_);
    copy->setObject(object());
    copy->text_ = text_;
    copy->commentsBefore_ = commentsBefore_;
    copy->commentsInside_ = commentsInside_;
    copy->commentsAfter_ = commentsAfter_;
    // Children are copied recursively and attached in order with addNode.
    for (const TCXMLNode* c : children_) copy->addNode(c->duplicate());
    return copy;
}

void TCXMLNode::touch() {
    TCXMLNode* t = top();
    // Only a root filled in by loadText carries a kept form, so touch looks at the top of the
    // tree.
    if (t->hasSourceForm_) {
        t->hasSourceForm_ = false;
        t->sourceForm_.clear();
    }
}

namespace {

// Escapes of canonical XML: attribute values and texts.
void canonicalEscape(std::string& out, const TCString& s, bool attr) {
    // Follows the Canonical XML escapes: in attribute values '&', '<', '"', tab, LF and CR become
    // references; in text '&', '<', '>' and CR do; every other character passes through.
    for (char ch : s.str()) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>':
            if (attr) out += ch;
            else out += "&gt;";
            break;
        case '"':
            if (attr) out += "&quot;";
            else out += ch;
            break;
        case '\t':
            if (attr) out += "&#x9;";
            else out += ch;
            break;
        case '\n':
            if (attr) out += "&#xA;";
            else out += ch;
            break;
        case '\r': out += "&#xD;"; break;
        default: out += ch;
        }
    }
}

}  // namespace

bool TCXMLNode::feedCanonical(HeshFeed feed, void* context, const char* skipChild) const {
    std::string head = "<" + str();
    std::vector<const TCXMLAttr*> sorted;
    for (const auto& a : attrs_) sorted.push_back(&a);
    // Attributes are ordered by the raw bytes of their names, as std::string compares them.
    std::sort(sorted.begin(), sorted.end(),
              [](const TCXMLAttr* x, const TCXMLAttr* y) { return x->name.str() < y->name.str(); });
    for (const TCXMLAttr* a : sorted) {
        head += ' ';
        head += a->name.str();
        head += "=\"";
        canonicalEscape(head, a->value, true);
        head += '"';
    }
    head += '>';
    // The text goes right after the start tag and before the children, as nodeText gathered it.
    canonicalEscape(head, text_, false);
    if (!feed(context, head.data(), head.size())) return false;
    for (const TCXMLNode* c : children_) {
        // skipChild is compared without case and applies at every depth, so each element of that
        // name, with its subtree, is left out of the digest.
        if (skipChild && *skipChild && c->compareIC(skipChild) == 0) continue;
        if (!c->feedCanonical(feed, context, skipChild)) return false;
    }
    const std::string tail = "</" + str() + ">";
    // feed returning false at any point stops the walk and makes the whole call false.
    return feed(context, tail.data(), tail.size());
}

bool TCXMLNode::calcHesh(HeshFeed feed, void* context, const char* skipChild) const {
    if (!feed) return false;
    // The kept form stands for the whole document, so it is used only for a node with no parent
    // and no child to skip; a loaded root later inserted under another node still carries its
    // form, and the parent test keeps it unused there.
    if (hasSourceForm_ && !parent_ && !(skipChild && *skipChild))
        return feed(context, sourceForm_.c_str(), sourceForm_.length());
    return feedCanonical(feed, context, skipChild);
}

// ---------------------------------------------------------------- parsers

TCXMLBaseParser::TCXMLBaseParser(bool ownsTree) : ownsTree_(ownsTree) {}

TCXMLBaseParser::~TCXMLBaseParser() {
    // With ownsTree false the tree outlives the parser and its owner must delete it.
    if (ownsTree_) delete root_;
}

TCXMLNode* TCXMLBaseParser::createNode(const char* name, const TCXMLAttrs& attrs) {
    return new TCXMLNode(name, &attrs);
}

// Failure texts are formatted from translated formats (tr), so that the
// message boxes and logs that show them speak the interface language.

KResult TCXMLBaseParser::fail(KResult code, const TCString& text) {
    // Each failure is stored in lastError_, logged with its code and set as the runtime's last
    // message, then returned so callers can write return fail(...).
    lastError_ = text;
    KV_HLogText(code, text.c_str());
    KRTL_SetLastMessage(text.c_str());
    return code;
}

KResult TCXMLBaseParser::load(const char* fileName) {
    const TCString name(fileName ? fileName : "");
    if (name.isEmpty()) return fail(XML_E_OPEN, tr("Не задано имя файла XML"));
    // Regular files only, opened without blocking (a FIFO must not hang us).
    std::string data;
    // readBuff caps the read at kMaxDocumentSize and reports failure as a negative errno or
    // kErrNotAFile.
    const int rc = readBuff(name.c_str(), data, kMaxDocumentSize);
    if (rc == -EFBIG)
        return fail(XML_E_TOOLARGE,
                    TCString::format(tr("Файл XML '%s' превышает допустимый размер").c_str(), name.c_str()));
    if (rc != 0)
        return fail(XML_E_OPEN,
                    TCString::format(tr("Файл XML '%s' не может быть прочитан: %s").c_str(), name.c_str(),
                                     rc == kErrNotAFile ? tr("это не обычный файл").c_str() : std::strerror(-rc)));
    const KResult r = loadText(data.data(), data.size(), name.c_str());
    // The file name is remembered only after a successful load, so a failed load leaves the
    // earlier name for save.
    if (r == 0) fileName_ = name;
    return r;
}

namespace {

// Only direct text and CDATA children are joined, then trimmed at the ends: for "<a> x <b/> y
// </a>" the text of a is "x  y", while text inside b belongs to b.
TCString nodeText(xmlNodePtr n) {
    std::string t;
    for (xmlNodePtr c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            t += reinterpret_cast<const char*>(c->content);
    TCString s(std::move(t));
    s.trim();
    return s;
}

// A namespace as its declaration says it. libxml2 keeps an ampersand of a
// declaration (written "&amp;" or "&#38;") as the reference "&#38;" and
// any other character as itself, so the value is that with the references
// read; the writer escapes it again.
TCString namespaceValue(const xmlChar* href) {
    std::string v(href ? reinterpret_cast<const char*>(href) : "");
    // The probe finds out once per process how this libxml2 stores an ampersand in a namespace
    // value; the lambda runs on first use and its result is reused.
    static const bool keptAsReference = [] {
        TXmlMessageCapture quiet;
        const char probe[] = "<r xmlns=\"&amp;\"/>";
        xmlDocPtr d = xmlReadMemory(probe, int(sizeof probe - 1), nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlNodePtr r = d ? xmlDocGetRootElement(d) : nullptr;
        const bool kept =
            r && r->nsDef && r->nsDef->href && std::strcmp(reinterpret_cast<const char*>(r->nsDef->href), "&#38;") == 0;
        if (d) xmlFreeDoc(d);
        return kept;
    }();
    if (keptAsReference)
        for (size_t at = v.find("&#38;"); at != std::string::npos; at = v.find("&#38;", at + 1)) v.replace(at, 5, "&");
    return TCString(v.c_str());
}

}  // namespace

KResult TCXMLBaseParser::loadText(const char* text, size_t len, const char* sourceName) {
    // Texts without a source name are reported as "<text>".
    const TCString src(sourceName && *sourceName ? sourceName : "<text>");
    if (len > kMaxDocumentSize)
        return fail(XML_E_TOOLARGE,
                    TCString::format(tr("Файл XML '%s' превышает допустимый размер").c_str(), src.c_str()));
    // A null or empty buffer is a syntax error rather than an empty tree.
    if (!text || len == 0) return fail(XML_E_SYNTAX, TCString::format(tr("Файл XML '%s' пуст").c_str(), src.c_str()));

    xmlDocPtr doc = nullptr;
    TCString why;
    int line = 0;
    // readXmlDocSafely yields the document or a code, with a reason and line for syntax errors;
    // each code is turned into a translated message below.
    const KResult rc = readXmlDocSafely(text, len, &doc, why, &line);
    if (rc == XML_E_DTD)
        return fail(
            XML_E_DTD,
            TCString::format(tr("Файл XML '%s': описания DOCTYPE и сущностей не допускаются").c_str(), src.c_str()));
    if (rc == KR_E_NOMEMORY) return fail(KR_E_NOMEMORY, tr("Недостаточно памяти для разбора XML"));
    if (rc == XML_E_TOOLARGE)
        return fail(XML_E_TOOLARGE, TCString::format(tr("Файл XML '%s' содержит больше %zu элементов").c_str(),
                                                     src.c_str(), kMaxElements));
    if (rc != 0)
        return fail(XML_E_SYNTAX, TCString::format(tr("Нарушен формат XML в файле '%s', строка %d: %s").c_str(),
                                                   src.c_str(), line, why.c_str()));
    // Texts taken as written: the document's own canonical form is kept for
    // calcHesh, so a module's digest is that of its text, not of our tree.
    TCString sourceForm;
    bool hasSourceForm = false;
    // In macro mode attribute values and texts are expanded after parsing, so the tree no longer
    // holds the document's values and no canonical form is kept.
    if (!macroMode_) {
        // A document that cannot be canonicalised (a relative namespace)
        // still loads, without its own form; libxml2 may not print why.
        TXmlMessageCapture quiet;
        xmlChar* c14n = nullptr;
        // A negative count or a null buffer means canonicalisation failed; the tree is still built
        // and calcHesh then serialises it itself.
        const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &c14n);
        if (n >= 0 && c14n) {
            sourceForm.assign(reinterpret_cast<const char*>(c14n), static_cast<size_t>(n));
            hasSourceForm = true;
        }
        if (c14n) xmlFree(c14n);
    }

    // Build our tree iteratively (depth is bounded by libxml2's own limit).
    // Names keep their namespace prefixes and the declarations stay as
    // attributes, so that a saved tree reads back as it was.
    auto qualified = [](xmlNsPtr ns, const xmlChar* name) {
        TCString q;
        if (ns && ns->prefix) q = TCString(reinterpret_cast<const char*>(ns->prefix)) + ":";
        q += reinterpret_cast<const char*>(name);
        return q;
    };
    auto makeNode = [this, &qualified](xmlNodePtr x) {
        TCXMLAttrs attrs;
        // Namespace declarations come first, as xmlns or xmlns:prefix attributes, ahead of
        // ordinary attributes.
        for (xmlNsPtr ns = x->nsDef; ns; ns = ns->next)
            attrs.push_back(
                {ns->prefix ? TCString("xmlns:") + reinterpret_cast<const char*>(ns->prefix) : TCString("xmlns"),
                 namespaceValue(ns->href)});
        for (xmlAttrPtr a = x->properties; a; a = a->next) {
            xmlChar* v = xmlNodeListGetString(x->doc, a->children, 1);
            TCString value(v ? reinterpret_cast<const char*>(v) : "");
            if (v) xmlFree(v);
            // The substitution result is ignored: unknown references stay as written and loading
            // goes on.
            if (macroMode_) substCFGMacroValues(value, CFGM_BUILTIN);
            attrs.push_back({qualified(a->ns, a->name), value});
        }
        TCXMLNode* n = createNode(qualified(x->ns, x->name).c_str(), attrs);
        TCString t = nodeText(x);
        if (macroMode_) substCFGMacroValues(t, CFGM_BUILTIN);
        n->text_ = t;
        return n;
    };
    xmlNodePtr xroot = xmlDocGetRootElement(doc);
    TCXMLNode* newRoot = makeNode(xroot);
    struct Frame {
        xmlNodePtr x;
        TCXMLNode* n;
    };
    // An explicit stack replaces recursion; each frame pairs a libxml2 element with our node
    // already made for it.
    std::vector<Frame> stack{{xroot, newRoot}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        // Children in order: push in reverse after adding in order. A
        // comment goes with the element after it, or stays inside at the end.
        std::vector<Frame> kids;
        std::vector<TCString> comments;
        for (xmlNodePtr c = f.x->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE) {
                TCXMLNode* cn = makeNode(c);
                // Comments seen since the previous sibling element are attached before this one;
                // other node kinds are skipped here because makeNode already read the text.
                cn->commentsBefore_ = std::move(comments);
                comments.clear();
                f.n->addNode(cn);
                kids.push_back({c, cn});
            } else if (c->type == XML_COMMENT_NODE) {
                comments.emplace_back(c->content ? reinterpret_cast<const char*>(c->content) : "");
            }
        // Comments after the last child element stay inside the parent and are written after its
        // children.
        f.n->commentsInside_ = std::move(comments);
        // Children are already attached in document order; pushing them reversed only makes the
        // first child's subtree be visited first.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    // The document's own comments, around its root.
    bool beforeRoot = true;
    for (xmlNodePtr c = doc->children; c; c = c->next) {
        // Document-level comments before the root go to its commentsBefore_, those after it to
        // commentsAfter_.
        if (c == xroot) beforeRoot = false;
        if (c->type != XML_COMMENT_NODE) continue;
        (beforeRoot ? newRoot->commentsBefore_ : newRoot->commentsAfter_)
            .emplace_back(c->content ? reinterpret_cast<const char*>(c->content) : "");
    }
    // libxml2's document is freed once our tree no longer refers to it.
    xmlFreeDoc(doc);
    newRoot->sourceForm_ = std::move(sourceForm);
    newRoot->hasSourceForm_ = hasSourceForm;

    // The old tree is replaced only here: every failure returns earlier, leaving the previous root
    // and file name as they were.
    if (ownsTree_) delete root_;
    root_ = newRoot;
    lastError_.clear();
    return 0;
}

namespace {

// Markup characters through the one escaper; white space that attribute
// normalisation would fold is written as references.
void escapeInto(std::string& out, const TCString& s, bool attr) {
    // Ordinary characters are copied in runs through appendEscapedMarkup, flushing the pending run
    // at each special character. CR always becomes a reference, LF and tab only in attribute
    // values, and other control characters below space are dropped: attribute "a\tb" becomes
    // "a&#9;b".
    const std::string_view text = s.view();
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        const char* ref = nullptr;
        bool drop = false;
        if (ch == '\r') ref = "&#13;";
        else if (ch == '\n') ref = attr ? "&#10;" : nullptr;
        else if (ch == '\t') ref = attr ? "&#9;" : nullptr;
        else if (ch != 0 && ch < 0x20) drop = true;  // control characters are not allowed in XML 1.0
        if (!ref && !drop) continue;
        appendEscapedMarkup(out, text.substr(run, i - run));
        if (ref) out += ref;
        run = i + 1;
    }
    appendEscapedMarkup(out, text.substr(run));
}

void writeComments(std::string& out, const std::vector<TCString>& comments, int depth) {
    for (const TCString& c : comments) {
        // Two spaces of indentation per level.
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += "<!--";
        out += c.str();
        out += "-->\n";
    }
}

void writeNode(std::string& out, const TCXMLNode* n, int depth) {
    writeComments(out, n->commentsBefore(), depth);
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += '<';
    out += n->str();
    for (const auto& a : n->attrs()) {
        out += ' ';
        out += a.name.str();
        out += "=\"";
        escapeInto(out, a.value, true);
        out += '"';
    }
    // An element with no children, text or inner comments is written self-closing.
    if (n->nodesCount() == 0 && n->text().isEmpty() && n->commentsInside().empty()) {
        out += "/>\n";
        return;
    }
    out += '>';
    escapeInto(out, n->text(), false);
    // Children go on their own indented lines, followed by the inner comments, and the end tag is
    // indented like the start tag.
    if (n->nodesCount() || !n->commentsInside().empty()) {
        out += '\n';
        for (int i = 0; i < n->nodesCount(); ++i) writeNode(out, n->at(i), depth + 1);
        writeComments(out, n->commentsInside(), depth + 1);
        out.append(static_cast<size_t>(depth) * 2, ' ');
    }
    out += "</";
    out += n->str();
    out += ">\n";
}

}  // namespace

TCString TCXMLBaseParser::toText() const {
    // The declaration is always written, even with no root; save refuses a missing root before it
    // gets here.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (root_) {
        writeNode(out, root_, 0);
        writeComments(out, root_->commentsAfter(), 0);
    }
    return TCString(std::move(out));
}

namespace {

// The first element or attribute name that is not a valid XML name, or null.
// A name that is not one, an attribute named twice, or a value that is not
// UTF-8: what would make the saved file unreadable.
// Names read from a file keep their namespace prefixes ("p:name").
bool savableName(const TCString& name) {
    // Plain names pass isValidXMLName; names with a namespace prefix, which it refuses for the
    // colon, pass as qualified names.
    return isValidXMLName(name.c_str()) || xmlValidateQName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

const TCString* badName(const TCXMLNode* n) {
    if (!savableName(*n)) return n;
    const TCXMLAttrs& attrs = n->attrs();
    for (size_t i = 0; i < attrs.size(); ++i) {
        // Each attribute needs a savable name and a UTF-8 value and must not repeat an earlier
        // name compared with case; the first fault found is returned.
        if (!savableName(attrs[i].name) || !isUtf8(attrs[i].value.str())) return &attrs[i].name;
        for (size_t j = 0; j < i; ++j)
            if (attrs[j].name.compare(attrs[i].name.c_str()) == 0) return &attrs[i].name;
    }
    if (!isUtf8(n->text().str())) return n;
    for (int i = 0; i < n->nodesCount(); ++i)
        if (const TCString* b = badName(n->at(i))) return b;
    return nullptr;
}

}  // namespace

KResult TCXMLBaseParser::save(const char* fileName, unsigned) {
    // An empty or null fileName falls back to the name the document was loaded or first saved
    // under.
    const TCString target(fileName && *fileName ? TCString(fileName) : fileName_);
    if (!root_ || target.isEmpty()) return fail(XML_E_NOROOT, TCString(xmlErrorText(XML_E_NOROOT)));
    // A name that would make the file unreadable is refused before anything is written.
    if (const TCString* bad = badName(root_))
        return fail(XML_E_WRITE, TCString::format(tr("Файл XML '%s' не записан: недопустимое имя \"%s\"").c_str(),
                                                  target.c_str(), bad->c_str()));
    const TCString text = toText();
    const int w = writeWholeFile(target.c_str(), text.c_str(), text.length());
    // errno is set from the write result so strerror below can describe it; the ownership case is
    // reported as EACCES.
    errno = w == kErrOwnerShutOut ? EACCES : -w;
    if (w == kErrOwnerShutOut)
        return fail(XML_E_WRITE, TCString::format(tr("Файл XML '%s' не записан: он принадлежит другому пользователю, "
                                                     "который после записи не смог бы его открыть")
                                                      .c_str(),
                                                  target.c_str()));
    if (w != 0)
        return fail(XML_E_WRITE, TCString::format(tr("Файл XML '%s' не может быть записан: %s").c_str(), target.c_str(),
                                                  std::strerror(errno)));
    // The first successful save gives an unnamed parser its file name; later saves elsewhere do
    // not change it.
    if (!fileName_.length()) fileName_ = target;
    return 0;
}

void TCXMLNodeParser::setRoot(TCXMLNode* root) {
    if (root == root_) return;
    // An owned previous root is deleted; setting the same root again does nothing, so it is never
    // deleted while still in use.
    if (ownsTree_) delete root_;
    root_ = root;
}

TCXMLNode* TCXMLNodeParser::detachRoot() {
    TCXMLNode* r = root_;
    // The caller takes over the tree; the parser forgets it and will not delete it.
    root_ = nullptr;
    return r;
}
