/*
 * Builds and splits '/'-separated path text with plain string work, touching no file; null
 * arguments count as empty strings, and stepPathName, getExt and changeFileExt build on the other
 * functions.
 */
#include "platform/runtime/PathNames.h"

#include <string>
#include <string_view>

TCString makePathName(const char* folder, const char* name) {
    std::string f = folder ? folder : "";
    std::string n = name ? name : "";
    if (f.empty()) return TCString(n);
    if (n.empty()) return TCString(f);
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    size_t b = 0;
    while (b < n.size() && n[b] == '/') ++b;
    if (f == "/") return TCString("/" + n.substr(b));
    return TCString(f + "/" + n.substr(b));
}

TCString stepPathName(const char* folder, const char* name) {
    const std::string_view n = name ? name : "";
    if (n == ".") return TCString(folder);
    // As text only: "/a/b" gives "/a", while "/a" and "/" both give "/".
    if (n == "..") return extractFilePath(folder);
    return makePathName(folder, name);
}

TCString extractFileName(const char* path) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    return TCString(s == std::string::npos ? p : p.substr(s + 1));
}

TCString extractFilePath(const char* path) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    if (s == std::string::npos) return TCString();
    if (s == 0) return TCString("/");
    return TCString(p.substr(0, s));
}

TCString getExt(const char* path) {
    const TCString name = extractFileName(path);
    // A last dot at the name's start, as in ".profile", counts as no extension.
    const int d = name.lastPos('.');
    return d <= 0 ? TCString() : name.sub(static_cast<size_t>(d));
}

TCString changeFileExt(const char* path, const char* ext) {
    std::string p = path ? path : "";
    const TCString cur = getExt(path);
    // Cuts the old extension by its length, so "a/b.txt" with "md" gives "a/b.md".
    p.resize(p.size() - cur.length());
    std::string e = ext ? ext : "";
    if (!e.empty() && e[0] != '.') e.insert(0, ".");
    return TCString(p + e);
}

TCString changeFileName(const char* path, const char* newName) {
    const std::string p = path ? path : "";
    const size_t s = p.rfind('/');
    // Without a folder in the path, the new name stands alone.
    if (s == std::string::npos) return TCString(newName);
    return TCString(p.substr(0, s + 1) + (newName ? newName : ""));
}
