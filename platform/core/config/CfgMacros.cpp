/*
 * Keeps process-wide text macros and named integers in one mutex-guarded store, keyed without
 * regard to case, and expands "$NAME$" references inside texts. Every entry point first reduces
 * the given name with bareName, so "XCFG", " $xcfg$ " and "$XCFG$" reach the same entry.
 * Registered macros are looked up before built-in ones, so registering ALLUSERS overrides the
 * built-in folder. The store is a function-local static created on first use.
 */
#include "platform/core/config/CfgMacros.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/runtime/FileUtils.h"

namespace {

// Orders keys with compareIC, so names that differ only in case map to one entry.
struct ICLess {
    bool operator()(const TCString& a, const TCString& b) const { return a.compareIC(b) < 0; }
};

struct Store {
    std::mutex m;
    std::map<TCString, TCString, ICLess> macros;
    std::map<TCString, int64_t, ICLess> ints;
};

Store& store() {
    static Store s;
    return s;
}

TCString bareName(const char* name) {
    TCString n(name ? name : "");
    n.trim();
    // One dollar sign is stripped from each end only when both ends have one; "$X" keeps its
    // dollar.
    if (n.length() >= 2 && n.at(0) == '$' && n.at(n.length() - 1) == '$') n = n.sub(1, n.length() - 2);
    return n;
}

bool builtin(const TCString& name, TCString& out) {
    if (name.equalsIC("ALLUSERS")) {
        // ALLUSERS is the only built-in name; any other name leaves out untouched and returns
        // false.
        out = getAllUsersFolder();
        return true;
    }
    return false;
}

}  // namespace

TCString getAllUsersFolder() { return getCommonDataDir(); }

bool registerCFGMacro(const char* name, const char* value) {
    const TCString n = bareName(name);
    if (n.isEmpty()) return false;
    std::lock_guard<std::mutex> g(store().m);
    // A null or empty value removes the macro instead of storing an empty one.
    if (!value || !*value) store().macros.erase(n);
    else store().macros[n] = TCString(value);
    return true;
}

TCString getCFGMacroValue(const char* name) {
    const TCString n = bareName(name);
    if (n.isEmpty()) return TCString();
    {
        std::lock_guard<std::mutex> g(store().m);
        auto it = store().macros.find(n);
        if (it != store().macros.end()) return it->second;
    }
    TCString out;
    builtin(n, out);
    return out;
}

bool isCFGMacroDefined(const char* name) {
    const TCString n = bareName(name);
    std::lock_guard<std::mutex> g(store().m);
    // Only registered macros count; a built-in such as ALLUSERS is not reported as defined.
    return store().macros.count(n) != 0;
}

bool substCFGMacroValues(TCString& text, unsigned flags) {
    const std::string& s = text.str();
    // Text with no dollar sign is left untouched and reported as fully expanded.
    if (s.find('$') == std::string::npos) return true;
    std::string out;
    out.reserve(s.size());
    bool ok = true;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '$') {
            out += s[i++];
            continue;
        }
        const size_t close = s.find('$', i + 1);
        if (close == std::string::npos) {  // a lone '$' stays
            out.append(s, i, std::string::npos);
            break;
        }
        if (close == i + 1) {  // "$$"
            out += '$';
            i = close + 1;
            continue;
        }
        // The name between the dollars is used as written, without bareName's trimming; case is
        // ignored through the map's comparator.
        const TCString name(s.substr(i + 1, close - i - 1));
        TCString value;
        bool found = false;
        {
            std::lock_guard<std::mutex> g(store().m);
            auto it = store().macros.find(name);
            if (it != store().macros.end()) {
                value = it->second;
                found = true;
            }
        }
        // Built-ins are consulted only with CFGM_BUILTIN and only when no registered macro
        // matched.
        if (!found && (flags & CFGM_BUILTIN)) found = builtin(name, value);
        if (found) {
            out += value.str();
            i = close + 1;
        } else {
            // Not a macro: keep the '$' and look for a reference from the next one on.
            ok = false;
            // Only this dollar is emitted and scanning resumes at the next character: in "cost $5
            // and $XCFG$" the span "5 and " is no macro, so "$5 and " is copied and "$XCFG$" is
            // still expanded.
            out += '$';
            ++i;
        }
    }
    text = TCString(std::move(out));
    return ok;
}

void registerGlobalIntValue(const char* name, int64_t value) {
    const TCString n = bareName(name);
    if (n.isEmpty()) return;
    std::lock_guard<std::mutex> g(store().m);
    // A second registration replaces the earlier value.
    store().ints[n] = value;
}

int64_t getGlobalIntValue(const char* name, int64_t def) {
    const TCString n = bareName(name);
    std::lock_guard<std::mutex> g(store().m);
    auto it = store().ints.find(n);
    // An unknown name gives def, which is 0 by default.
    return it == store().ints.end() ? def : it->second;
}

bool isGlobalIntDefined(const char* name) {
    const TCString n = bareName(name);
    std::lock_guard<std::mutex> g(store().m);
    return store().ints.count(n) != 0;
}

void unregisterGlobalIntValue(const char* name) {
    const TCString n = bareName(name);
    std::lock_guard<std::mutex> g(store().m);
    store().ints.erase(n);
}

// Both maps are cleared under one lock, so no reader sees the macros gone while the integers
// remain.
void clearCFGMacros() {
    std::lock_guard<std::mutex> g(store().m);
    store().macros.clear();
    store().ints.clear();
}
