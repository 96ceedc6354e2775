/*
 * Checks an XML signature document whose root element is ds:Signature enveloping exactly one
 * ds:Object, and on success keeps the signed element and the signer's certificate. The xmlsec
 * library is loaded once, on first use, through dlopen. Its functions are reached only through the
 * XmlSec pointer table, and its error messages are gathered in one process-wide string instead of
 * going to standard error. verifyXMLText runs in a fixed order: safe parse, structural check of
 * the accepted form (checkShape), ID registration, certificate lookup by key identifier through
 * the caller's callback, and then xmlsec verification limited to exclusive C14N and SHA-256. It
 * then re-parses the signed element from the exact bytes whose digest was checked, so getObject
 * and the signer are only meaningful after a call that returned 0.
 */
#include "platform/core/x509/XmlSigner.h"

#include <libxml/tree.h>
#include <libxml/valid.h>
#include <xmlsec/xmlsec.h>
// after xmlsec.h, which defines its basic types
#include <xmlsec/errors.h>
#include <xmlsec/openssl/app.h>
#include <xmlsec/openssl/crypto.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/transforms.h>
#include <xmlsec/xmldsig.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/core/config/XmlSafeRead.h"
#include "platform/runtime/FileUtils.h"
#include "platform/runtime/Translation.h"

namespace {

// Both URIs are compared byte for byte with namespace hrefs and Algorithm attributes, so any other
// spelling is rejected.
const char kDsNs[] = "http://www.w3.org/2000/09/xmldsig#";
const char kExcC14N[] = "http://www.w3.org/2001/10/xml-exc-c14n#";

// The library's own reasons, kept for the failure text instead of stderr.
std::string& libReason() {
    // One string shared by every verification in the process. verifyXMLText clears it before and
    // after each xmlsec call, so its text belongs to the call just made.
    static std::string r;
    return r;
}

// Matches xmlsec's error callback signature, but only the subject and message are used. Successive
// errors are joined with "; ", for example "ctx: bad digest; key: not found".
void collectError(const char*, int, const char*, const char*, const char* subject, int, const char* msg) {
    std::string& r = libReason();
    if (!r.empty()) r += "; ";
    if (subject && *subject) (r += subject) += ": ";
    r += msg ? msg : "";
}

// xmlsec is loaded by the first check of a signature: the program starts
// without it and the two libraries it brings (its OpenSSL part, libxslt),
// which every start would otherwise map and relocate for a check that most
// runs never make. The loaded library shares libxml2 and OpenSSL with the
// program, both already in the process.
#define ZRX_XMLSEC_FUNCTIONS(X)                  \
    X(xmlSecInit)                                \
    X(xmlSecCheckVersionExt)                     \
    X(xmlSecOpenSSLAppInit)                      \
    X(xmlSecOpenSSLInit)                         \
    X(xmlSecErrorsSetCallback)                   \
    X(xmlSecDSigCtxCreate)                       \
    X(xmlSecDSigCtxDestroy)                      \
    X(xmlSecDSigCtxEnableSignatureTransform)     \
    X(xmlSecDSigCtxEnableReferenceTransform)     \
    X(xmlSecTransformExclC14NGetKlass)           \
    X(xmlSecOpenSSLTransformRsaSha256GetKlass)   \
    X(xmlSecOpenSSLTransformEcdsaSha256GetKlass) \
    X(xmlSecOpenSSLTransformSha256GetKlass)      \
    X(xmlSecOpenSSLEvpKeyAdopt)                  \
    X(xmlSecKeyCreate)                           \
    X(xmlSecKeySetValue)                         \
    X(xmlSecKeyDataDestroy)                      \
    X(xmlSecKeyDestroy)                          \
    X(xmlSecDSigCtxVerify)                       \
    X(xmlSecPtrListGetSize)                      \
    X(xmlSecPtrListGetItem)                      \
    X(xmlSecDSigReferenceCtxGetPreDigestBuffer)  \
    X(xmlSecBufferGetData)                       \
    X(xmlSecBufferGetSize)

// Each field is typed with decltype of xmlsec's own declaration, so the headers give the
// signatures while the addresses come from dlsym at run time.
struct XmlSec {
#define ZRX_XMLSEC_POINTER(name) decltype(&::name) name = nullptr;
    ZRX_XMLSEC_FUNCTIONS(ZRX_XMLSEC_POINTER)
#undef ZRX_XMLSEC_POINTER
};

// The loaded library, initialised; null when it cannot be loaded or refuses
// to start. It stays loaded to the end of the process.
const XmlSec* xmlSec() {
    // call_once makes the load run only once, even across threads. On any failure `ok` stays
    // false, and every later call returns null without trying again.
    static XmlSec lib;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // The OpenSSL part names the core library among its own: one handle
        // finds the functions of both.
        void* handle = dlopen("libxmlsec1-openssl.so.1", RTLD_NOW | RTLD_LOCAL);
        // The handle is never closed, so the resolved pointers stay valid for the life of the
        // process.
        if (!handle) return;
        // `all &&` short-circuits, so once a symbol is missing no further dlsym calls are made and
        // the whole load counts as failed.
        bool all = true;
#define ZRX_XMLSEC_RESOLVE(name) \
    all = all && (lib.name = reinterpret_cast<decltype(lib.name)>(dlsym(handle, #name))) != nullptr;
        ZRX_XMLSEC_FUNCTIONS(ZRX_XMLSEC_RESOLVE)
#undef ZRX_XMLSEC_RESOLVE
        if (!all || lib.xmlSecInit() < 0) return;
        // The library's ABI is checked against the version of the headers this file was built
        // with; an incompatible version disables verification.
        if (lib.xmlSecCheckVersionExt(XMLSEC_VERSION_MAJOR, XMLSEC_VERSION_MINOR, XMLSEC_VERSION_SUBMINOR,
                                      xmlSecCheckVersionABICompatible) != 1 ||
            lib.xmlSecOpenSSLAppInit(nullptr) < 0 || lib.xmlSecOpenSSLInit() < 0)
            return;
        // Set last: the crypto initialisation installs its own printer.
        lib.xmlSecErrorsSetCallback(collectError);
        // `ok` is set only after every step succeeded, so a partly initialised library is never
        // handed out.
        ok = true;
    });
    return ok ? &lib : nullptr;
}

// Matching uses the namespace URI and the local name, so any prefix (ds:, dsig:, or none) is
// accepted.
bool isDs(const xmlNode* n, const char* name) {
    return n && n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), kDsNs) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Element children of a node.
std::vector<xmlNodePtr> elements(xmlNodePtr n) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.push_back(c);
    return out;
}

// Element and comment children are ignored. CDATA, processing instructions or any non-blank text
// make it false. Example: "\n  <a/>\n" is true, and "x<a/>" is false.
bool onlyBlankText(xmlNodePtr n) {
    for (xmlNodePtr c = n->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE || c->type == XML_COMMENT_NODE) continue;
        if (c->type != XML_TEXT_NODE) return false;
        for (const xmlChar* p = c->content; p && *p; ++p)
            if (!std::strchr(" \t\r\n", *p)) return false;
    }
    return true;
}

// Counts ds:Signature elements in n, its following siblings and all their descendants. Called on
// the root, the total includes the root itself, so exactly one means no nested signatures.
int countSignatures(xmlNodePtr n) {
    int count = 0;
    for (xmlNodePtr c = n; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (isDs(c, "Signature")) ++count;
        count += countSignatures(c->children);
    }
    return count;
}

// A missing attribute and an empty one both give "".
std::string attr(xmlNodePtr n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    if (v) xmlFree(v);
    return s;
}

// Returns the concatenated text of all descendants, which for X509SKI is its base64 text.
std::string content(xmlNodePtr n) {
    xmlChar* v = xmlNodeGetContent(n);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    if (v) xmlFree(v);
    return s;
}

// What the structural check finds.
struct Shape {
    xmlNodePtr signature = nullptr;
    xmlNodePtr object = nullptr;
    TCASN1OctetString keyId;
};

// The accepted form, checked before anything is verified; empty when it fits.
TCString checkShape(xmlDocPtr doc, Shape& s) {
    xmlNodePtr root = xmlDocGetRootElement(doc);
    if (!isDs(root, "Signature")) return "корневой элемент не является подписью ds:Signature";
    // The root already counts as one signature, so any ds:Signature nested anywhere below it fails
    // this test.
    if (countSignatures(root) != 1) return "документ содержит более одной подписи";
    s.signature = root;
    const auto kids = elements(root);
    if (kids.size() < 3 || !isDs(kids[0], "SignedInfo") || !isDs(kids[1], "SignatureValue"))
        return "нарушен состав подписи";
    xmlNodePtr keyInfo = nullptr;
    for (size_t i = 2; i < kids.size(); ++i) {
        // A KeyInfo found in any later position falls through to the "extra elements" error.
        if (isDs(kids[i], "KeyInfo") && i == 2) keyInfo = kids[i];
        else if (isDs(kids[i], "Object") && !s.object) s.object = kids[i];
        else return "подпись содержит лишние элементы или несколько объектов";
    }
    if (!s.object) return "подпись не содержит подписанного объекта";
    if (!keyInfo) return "подпись не содержит KeyInfo";

    const auto si = elements(kids[0]);
    if (si.size() != 3 || !isDs(si[0], "CanonicalizationMethod") || !isDs(si[1], "SignatureMethod") ||
        !isDs(si[2], "Reference"))
        return "SignedInfo должен содержать ровно одну ссылку";
    if (attr(si[0], "Algorithm") != kExcC14N) return "недопустимый метод канонизации";
    xmlNodePtr ref = si[2];
    const std::string id = attr(s.object, "Id");
    if (id.empty() || attr(ref, "URI") != "#" + id) return "ссылка не указывает на подписанный объект";
    const auto refKids = elements(ref);
    if (refKids.size() != 3 || !isDs(refKids[0], "Transforms") || !isDs(refKids[1], "DigestMethod") ||
        !isDs(refKids[2], "DigestValue"))
        return "нарушен состав ссылки";
    const auto transforms = elements(refKids[0]);
    // The single Transform must be exclusive C14N and have no child elements, so parameters such
    // as InclusiveNamespaces are refused.
    if (transforms.size() != 1 || !isDs(transforms[0], "Transform") || attr(transforms[0], "Algorithm") != kExcC14N ||
        !elements(transforms[0]).empty())
        return "недопустимое преобразование ссылки";

    // The object: exactly one element, nothing but blanks beside it.
    if (elements(s.object).size() != 1 || !onlyBlankText(s.object))
        return "подписанный объект должен содержать ровно один элемент";

    // The signer: KeyInfo/X509Data/X509SKI.
    xmlNodePtr ski = nullptr;
    // When several X509Data or X509SKI elements are present, the first X509SKI in document order
    // is used.
    for (xmlNodePtr d : elements(keyInfo))
        if (isDs(d, "X509Data"))
            for (xmlNodePtr e : elements(d))
                if (isDs(e, "X509SKI") && !ski) ski = e;
    if (!ski) return "не указан идентификатор ключа подписчика (X509SKI)";
    TCString b64(content(ski));
    // Line breaks and spaces inside the element's text are removed, because base64 in XML is often
    // wrapped.
    b64.removeChar('\n').removeChar('\r').removeChar(' ').removeChar('\t');
    std::string keyId;
    if (!b64.fromBase64(keyId) || keyId.empty()) return "неверный идентификатор ключа подписчика";
    s.keyId.assign(keyId.data(), keyId.size());
    return TCString();
}

}  // namespace

// `context` is stored untouched and handed back to `lookup` on every certificate search.
TZrXMLSigner::TZrXMLSigner(TZrXMLSignerLookup lookup, void* context) : lookup_(lookup), context_(context) {}

TZrXMLSigner::~TZrXMLSigner() = default;

// The message is translated when it is stored, so lastError_ always holds display text; the code
// is passed through unchanged.
KResult TZrXMLSigner::fail(KResult code, const TCString& why) {
    lastError_ = zrnTranslateString(why.c_str());
    return code;
}

// With detach the caller takes ownership and object_ is left empty. Without it, the pointer is
// valid only until the next verification or destruction.
TCXMLNode* TZrXMLSigner::getObject(bool detach) { return detach ? object_.release() : object_.get(); }

KResult TZrXMLSigner::verifyXMLFile(const char* path) {
    const TCString name(path ? path : "");
    std::string data;
    // As the file services reach every name, a regular file only.
    const int rc = name.isEmpty() ? -ENOENT : readBuff(name.c_str(), data, TCXMLBaseParser::kMaxDocumentSize);
    if (rc == -EFBIG) return fail(XML_E_TOOLARGE, "документ превышает допустимый размер");
    if (rc != 0)
        return fail(XML_E_OPEN,
                    TCString::format(zrnTranslateString("файл '%s' не может быть прочитан").c_str(), name.c_str()));
    return verifyXMLText(data.data(), data.size(), name.c_str());
}

KResult TZrXMLSigner::verifyXMLText(const char* text, size_t len, const char* sourceName) {
    // Results of a previous call are dropped first, so a failed verification never leaves an old
    // object or signer behind.
    object_.reset();
    signer_.clear();
    lastError_.clear();
    if (!text || !len) return fail(XML_E_SYNTAX, "пустой документ");
    if (len > TCXMLBaseParser::kMaxDocumentSize) return fail(XML_E_TOOLARGE, "документ превышает допустимый размер");
    const XmlSec* sec = xmlSec();
    if (!sec) return fail(XMLSIG_E_LIB, "библиотека проверки подписи не инициализирована");
    if (!lookup_) return fail(XMLSIG_E_LIB, "не задан поиск сертификата подписчика");

    // libxml2's own messages (canonicalisation, encodings) join the
    // failure's reason instead of standard error.
    TXmlMessageCapture xmlMessages;
    xmlDocPtr doc = nullptr;
    TCString why;
    int line = 0;
    // On a syntax error `why` and `line` describe it. A DOCTYPE or entity declaration is reported
    // separately as XML_E_DTD.
    const KResult rc = readXmlDocSafely(text, len, &doc, why, &line);
    if (rc == XML_E_DTD) return fail(rc, "описания DOCTYPE и сущностей не допускаются");
    if (rc) return fail(rc, TCString::format(zrnTranslateString("строка %d: %s").c_str(), line, why.c_str()));
    // From here every return frees the parsed document.
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> docGuard(doc, xmlFreeDoc);

    Shape shape;
    const TCString bad = checkShape(doc, shape);
    if (!bad.isEmpty()) return fail(XMLSIG_E_FORM, bad);

    // Only the object's Id is an identifier: registered first, it is the one
    // the reference resolves to.
    xmlAttrPtr idAttr = xmlHasProp(shape.object, reinterpret_cast<const xmlChar*>("Id"));
    xmlChar* idValue = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(idAttr));
    // libxml2 refuses an ID value that is already registered in the document, which turns a
    // duplicate Id into a form error.
    const bool registered = xmlAddID(nullptr, doc, idValue, idAttr) != nullptr;
    if (idValue) xmlFree(idValue);
    if (!registered) return fail(XMLSIG_E_FORM, "идентификатор объекта не уникален");

    TZrX509 cert;
    const KResult found = lookup_(cert, context_, shape.keyId);
    // A lookup that returned 0 but left the certificate empty, or returned a code that is not a
    // failure, is reported as KR_E_EMPTY. A real failure code from the lookup is passed through.
    if (found != 0 || cert.isEmpty())
        return fail(
            found && isFailure(found) ? found : KR_E_EMPTY,
            TCString::format(zrnTranslateString("сертификат подписчика с идентификатором ключа %s не найден").c_str(),
                             shape.keyId.toHex().c_str()));

    xmlSecDSigCtxPtr ctx = sec->xmlSecDSigCtxCreate(nullptr);
    if (!ctx) return fail(XMLSIG_E_LIB, "нет контекста проверки подписи");
    std::unique_ptr<xmlSecDSigCtx, void (*)(xmlSecDSigCtxPtr)> ctxGuard(ctx, sec->xmlSecDSigCtxDestroy);
    // Storing the SignedInfo references keeps their pre-digest buffers, which are read after
    // verification; Manifest elements are not processed.
    ctx->flags |= XMLSEC_DSIG_FLAGS_STORE_SIGNEDINFO_REFERENCES | XMLSEC_DSIG_FLAGS_IGNORE_MANIFESTS;
    // Only references inside this document are followed; external URIs are never fetched.
    ctx->enabledReferenceUris = xmlSecTransformUriTypeSameDocument;
    // These lists are the only algorithms xmlsec will accept. A document naming any other
    // canonicalisation, signature or digest method fails verification.
    if (sec->xmlSecDSigCtxEnableSignatureTransform(ctx, sec->xmlSecTransformExclC14NGetKlass()) < 0 ||
        sec->xmlSecDSigCtxEnableSignatureTransform(ctx, sec->xmlSecOpenSSLTransformRsaSha256GetKlass()) < 0 ||
        sec->xmlSecDSigCtxEnableSignatureTransform(ctx, sec->xmlSecOpenSSLTransformEcdsaSha256GetKlass()) < 0 ||
        sec->xmlSecDSigCtxEnableReferenceTransform(ctx, sec->xmlSecTransformExclC14NGetKlass()) < 0 ||
        sec->xmlSecDSigCtxEnableReferenceTransform(ctx, sec->xmlSecOpenSSLTransformSha256GetKlass()) < 0)
        return fail(XMLSIG_E_LIB, "не удалось ограничить алгоритмы проверки подписи");

    EVP_PKEY* pub = cert.publicKey();
    if (!pub || EVP_PKEY_up_ref(pub) != 1) return fail(XMLSIG_E_LIB, "нет открытого ключа подписчика");
    xmlSecKeyDataPtr data = sec->xmlSecOpenSSLEvpKeyAdopt(pub);
    if (!data) {
        EVP_PKEY_free(pub);
        return fail(XMLSIG_E_LIB, "открытый ключ подписчика не поддерживается");
    }
    xmlSecKeyPtr key = sec->xmlSecKeyCreate();
    // If the key cannot take the data, the data is still owned here and is destroyed before
    // returning.
    if (!key || sec->xmlSecKeySetValue(key, data) < 0) {
        sec->xmlSecKeyDataDestroy(data);
        if (key) sec->xmlSecKeyDestroy(key);
        return fail(XMLSIG_E_LIB, "ключ подписчика не создан");
    }
    ctx->signKey = key;

    libReason().clear();
    // Both conditions are checked, because xmlSecDSigCtxVerify can return success while the status
    // reports an invalid signature.
    if (sec->xmlSecDSigCtxVerify(ctx, shape.signature) < 0 || ctx->status != xmlSecDSigStatusSucceeded) {
        std::string r = libReason();
        if (const std::string x = xmlMessages.text(); !x.empty()) r += (r.empty() ? "" : "; ") + x;
        // xmlsec's reasons come first, then libxml2's. A generic mismatch message is used only
        // when neither gave any text.
        TCString reason = r.empty() ? TCString("подпись или хеш не совпадают") : TCString(r.c_str());
        libReason().clear();
        return fail(XMLSIG_E_INVALID, reason);
    }
    libReason().clear();

    // The signed element is read from the bytes whose digest was checked.
    if (sec->xmlSecPtrListGetSize(&ctx->signedInfoReferences) != 1) return fail(XMLSIG_E_FORM, "нарушен состав ссылок");
    auto* ref = static_cast<xmlSecDSigReferenceCtxPtr>(sec->xmlSecPtrListGetItem(&ctx->signedInfoReferences, 0));
    // The pre-digest buffer holds the canonicalised object exactly as it was hashed. Parsing it,
    // instead of reusing the DOM, ensures the returned element matches what the signature covers.
    xmlSecBufferPtr signedBytes = ref ? sec->xmlSecDSigReferenceCtxGetPreDigestBuffer(ref) : nullptr;
    if (!ref || ref->status != xmlSecDSigStatusSucceeded || !signedBytes)
        return fail(XMLSIG_E_INVALID, "ссылка не проверена");
    TCXMLNodeParser parser(true);
    parser.setMacroMode(0);
    const KResult lr = parser.loadText(reinterpret_cast<const char*>(sec->xmlSecBufferGetData(signedBytes)),
                                       sec->xmlSecBufferGetSize(signedBytes), sourceName);
    TCXMLNode* objectNode = lr == 0 ? parser.getRoot() : nullptr;
    if (!objectNode || objectNode->nodesCount() != 1) return fail(XMLSIG_E_FORM, "подписанный объект не прочитан");
    // The object's single child is detached from the parsed ds:Object and becomes the result.
    object_.reset(objectNode->detachNode(objectNode->at(0)));
    // The signer is recorded only when every step succeeded.
    signer_ = cert;
    return 0;
}
