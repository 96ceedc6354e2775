/*
 * Translates the text properties of forms and their components through the program's translation
 * table, and fills a menu for choosing the language. translateText cleans one string and looks it
 * up. translateObjectProps walks an object's string, string-list and object properties.
 * translateComponentTree adds rules for menu items and tool buttons and recurses through owned
 * components. A TCFormTranslator constructed while none is main becomes the main one (gMain); its
 * property list serves translateComponentProperties, and with markers on it hooks the screen's
 * active-form change so other forms are translated once per language, as recorded in a
 * TCFormTranslMarker.
 */
#include "components/FormsTranslation.h"

#include "platform/runtime/TCString.h"
#include "platform/runtime/TCStringList.h"
#include "platform/runtime/Translation.h"

namespace {

// Default names of translatable properties, as comma text for makeNameList.
const char* kDefaultProps = "Caption,Hint,Items";

// Null until a translator is constructed and again after the main one is destroyed;
// translateComponentProperties and the active-form hook go through it.
TCFormTranslator* gMain = nullptr;

// Builds a sorted, duplicate-free name list, dropping empty entries; the sorting is what lets
// inList use Find. Example: "Hint,,Caption,Hint" yields Caption, Hint.
void makeNameList(const String& commaText, TStringList& out) {
    out.Clear();
    out.SetSorted(true);
    out.Duplicates = dupIgnore;
    TStringList tmp;
    tmp.SetCommaText(commaText);
    for (int i = 0; i < tmp.Count(); ++i)
        if (!tmp[i].empty()) out.Add(tmp[i]);
}

// Sorted-list lookup; the position Find reports is discarded.
bool inList(const TStringList& names, const String& name) {
    int i;
    return names.Find(name, i);
}

// Walks up the class chain, so a class derived from the named one also matches.
bool classNamed(const TObject* obj, const char* name) {
    for (const TClassInfo* c = &obj->ClassType(); c; c = c->ClassParent())
        if (String(c->ClassName()) == name) return true;
    return false;
}

// One text: trailing blanks dropped, carriage returns removed (but one at the
// very end), translated; "\n" in the translation becomes a line break.
// An empty result means "leave the property alone".
String translateText(const String& value) {
    String v = value;
    String noCr;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != '\r' || i + 1 == v.size()) noCr += v[i];
    String src = TrimRight(noCr);
    // Text that is blank after trimming is never looked up.
    if (src.empty()) return String();
    std::u16string w = zrnTranslateStringUN(TCString(src).toUtf16());
    String out = TCString::fromUtf16(w).str();
    // An empty translation is passed on as empty, which callers read as no change.
    if (out.empty()) return out;
    String res;
    // The two characters backslash and n in a translation become CR LF. Example: the four
    // characters a, \, n, b give "a\r\nb".
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\\' && i + 1 < out.size() && out[i + 1] == 'n') {
            res += "\r\n";
            ++i;
        } else {
            res += out[i];
        }
    }
    return res;
}

}  // namespace

// Looks the text up by its narrow form; text with no entry comes back unchanged. The entry's wide
// text is built on first use and cached on the entry, so later calls return the cached copy.
std::u16string zrnTranslateStringW(const std::u16string& text) {
    TCString narrow = TCString::fromUtf16(text);
    TCTranslationEntry* e = zrnFindTranslation(narrow.c_str());
    if (!e) return text;
    if (const std::u16string* cached = e->wideText()) return *cached;
    std::u16string wide = e->text.toUtf16();
    e->assignWideText(wide);
    return wide;
}

String zrnTranslateStringAS(const String& text) { return zrnTranslateString(text.c_str()).str(); }

std::u16string zrnTranslateStringUN(const std::u16string& text) { return zrnTranslateStringW(text); }

// Translates the listed properties of one object, then descends into the objects its class
// properties hold; null does nothing.
void translateObjectProps(TObject* obj, const TStringList& names) {
    if (!obj) return;
    // 1. Text properties named in the list.
    for (const TPropInfo* p : GetPropList(obj, tkStrings)) {
        // Read-only properties and names not in the list are skipped.
        if (!inList(names, p->Name) || !p->SetStr) continue;
        String value = p->GetStr(obj);
        if (value.empty()) continue;
        String t = translateText(value);
        // Written only when a translation exists and differs, so unchanged properties are not
        // rewritten.
        if (!t.empty() && t != value) p->SetStr(obj, t);
    }
    // 2. A control that selects one of its items keeps its selection while
    //    the items are replaced.
    const TPropInfo* idxProp = GetPropInfo(obj, "ItemIndex");
    // Read before any item list is changed so it can be restored after lines are replaced; only a
    // writable integer ItemIndex counts.
    int64_t itemIndex = -1;
    bool keepIndex = idxProp && idxProp->Kind == tkInteger && idxProp->SetOrd;
    if (keepIndex) itemIndex = idxProp->GetOrd(obj);
    // 3. Objects held by properties.
    for (const TPropInfo* p : GetPropList(obj, kindBit(tkClass))) {
        TObject* value = p->GetObj ? p->GetObj(obj) : nullptr;
        if (!value) continue;
        if (dynamic_cast<TComponent*>(value)) continue;  // translated as an owned component
        // Collection items are translated with the same names whatever the collection property is
        // called.
        if (auto* col = dynamic_cast<TCollection*>(value)) {
            for (int i = 0; i < col->Count(); ++i) translateObjectProps(col->Items(i), names);
        } else if (auto* s = dynamic_cast<TStrings*>(value)) {
            // A string list is translated only when its own property name is listed, for example
            // Items.
            if (!inList(names, p->Name)) continue;
            bool changed = false;
            for (int i = 0; i < s->Count(); ++i) {
                String line = s->Get(i);
                if (line.empty()) continue;
                String t = translateText(line);
                if (t.empty() || t == line) continue;
                // Deleting and reinserting at the same position keeps the line's associated object
                // and the list's order.
                TObject* o = s->GetObject(i);
                s->Delete(i);
                s->InsertObject(i, t, o);
                changed = true;
            }
            // Restored only after a real change; any std::exception from the setter is swallowed
            // so translation goes on.
            if (changed && keepIndex) {
                try {
                    idxProp->SetOrd(obj, itemIndex);
                } catch (const std::exception&) {}
            }
        } else {
            // Any other held object is walked with the same names.
            translateObjectProps(value, names);
        }
    }
}

// Applies the menu-item and tool-button rules, then translates the component and, depth first,
// each component it owns.
static void translateComponentTree(TComponent* c, const TStringList& names) {
    if (!c) return;
    if (auto* mi = dynamic_cast<TMenuItem*>(c)) {
        // 1. A menu item shows its action's caption.
        if (auto* a = dynamic_cast<TAction*>(mi->Action()))
            if (a->Caption() != mi->Caption()) mi->SetCaption(a->Caption());
    } else if (classNamed(c, "TToolButton")) {
        // 2. A tool button whose own text differs from its action's keeps it: only its properties.
        auto* a = dynamic_cast<TAction*>(GetPropInfo(c, "Action") ? GetObjectProp(c, "Action") : nullptr);
        // Such a button keeps its own text and the components it owns are not walked.
        if (a && GetPropInfo(c, "Caption") && GetStrProp(c, "Caption") != a->Caption()) {
            translateObjectProps(c, names);
            return;
        }
    }
    // 3. Its properties, then everything it owns, in order.
    translateObjectProps(c, names);
    for (int i = 0; i < c->ComponentCount(); ++i) translateComponentTree(c->Components(i), names);
}

// Uses the main translator's property list when there is one, otherwise the default list.
void translateComponentProperties(TComponent* c) {
    if (gMain) {
        gMain->translateComponentProps(c);
        return;
    }
    TStringList names;
    makeNameList(kDefaultProps, names);
    translateComponentTree(c, names);
}

// ---- TCFormTranslMarker

IMPLEMENT_CLASS(TCFormTranslMarker, TComponent) {}

// Created by checkFormPropsTranslation with the translator's default language.
TCFormTranslMarker::TCFormTranslMarker(TComponent* AOwner, int defLanguage)
    : TComponent(AOwner), defLanguage_(defLanguage) {}

// ---- TCFormTranslator

// The screen's active-form handler installed by the main translator. It
// outlives the translator: whoever chained it keeps a working handler that
// passes on to the one it replaced.
struct TCFormTranslator::HookState {
    // Cleared when the main translator is destroyed; the hook then calls saved directly.
    TCFormTranslator* self = nullptr;
    // The screen's handler from before the hook was installed.
    TNotifyEvent saved;
};

namespace {
struct ActiveFormHook {
    std::shared_ptr<TCFormTranslator::HookState> st;
    // The shared pointer keeps the state alive after the translator is gone, so the installed
    // functor never reaches a freed translator.
    void operator()(TObject* sender) const {
        if (st->self) st->self->activeFormChanged(sender);
        else if (st->saved) st->saved(sender);
    }
};
}  // namespace

// Published properties, each bound to its getter and setter.
IMPLEMENT_CLASS(TCFormTranslator, TComponent) {
    r.Boolean("Active", &TCFormTranslator::Active, &TCFormTranslator::SetActive);
    r.Integer("DefLanguageID", &TCFormTranslator::DefLanguageID, &TCFormTranslator::SetDefLanguageID);
    r.Str("PropsToChange", &TCFormTranslator::PropsToChange, &TCFormTranslator::SetPropsToChange);
    r.Object<TMenuItem>("SelectLanguageMenuItem", &TCFormTranslator::SelectLanguageMenuItem,
                        &TCFormTranslator::SetSelectLanguageMenuItem);
    r.Boolean("UseMarkers", &TCFormTranslator::UseMarkers, &TCFormTranslator::SetUseMarkers);
}

// form_ is null when the owner is not a form; TranslateFormCaptions then does nothing.
TCFormTranslator::TCFormTranslator(TComponent* AOwner) : TComponent(AOwner) {
    form_ = dynamic_cast<TCustomForm*>(AOwner);
    if (!gMain) gMain = this;
    // Goes through the setter so propNames_ is built as well.
    SetPropsToChange(kDefaultProps);
}

TCFormTranslator::~TCFormTranslator() {
    if (gMain == this) {
        if (hook_) {
            hook_->self = nullptr;
            // Put back only the handler we replaced, and only while ours is
            // still the screen's: a handler installed after ours stays.
            if (Screen) {
                // target yields null when the screen holds another kind of handler; comparing st
                // tells this hook from another ActiveFormHook.
                auto* h = Screen->OnActiveFormChange.target<ActiveFormHook>();
                if (h && h->st == hook_) Screen->OnActiveFormChange = hook_->saved;
            }
        }
        gMain = nullptr;
    }
    // Undoes the registration made in SetSelectLanguageMenuItem.
    if (menuItem_) menuItem_->RemoveFreeNotification(this);
}

TCFormTranslator* TCFormTranslator::MainTranslator() { return gMain; }

// Keeps the text for streaming and rebuilds the sorted name list that all of this translator's
// translations use.
void TCFormTranslator::SetPropsToChange(const String& v) {
    propsToChange_ = v;
    makeNameList(v, propNames_);
}

// Registers for free notification so Notification clears menuItem_ when the item is destroyed.
void TCFormTranslator::SetSelectLanguageMenuItem(TMenuItem* m) {
    if (m == menuItem_) return;
    if (menuItem_) menuItem_->RemoveFreeNotification(this);
    menuItem_ = m;
    if (m) m->FreeNotification(this);
}

void TCFormTranslator::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == menuItem_) menuItem_ = nullptr;
}

void TCFormTranslator::translateComponentProps(TComponent* c) { translateComponentTree(c, propNames_); }

// Switches to another menu item and refills it with the languages.
void TCFormTranslator::newLangMenuItem(TMenuItem* item) {
    SetSelectLanguageMenuItem(item);
    initLangMenuItem();
}

void TCFormTranslator::Loaded() {
    TComponent::Loaded();
    // Nothing is filled, translated or hooked at design time.
    if (IsDesigning()) return;
    initLangMenuItem();
    TranslateFormCaptions();
    // Only the main translator hooks, once, and only with UseMarkers on.
    if (gMain == this && useMarkers_ && Screen && !hook_) {
        hook_ = std::make_shared<HookState>();
        hook_->self = this;
        // The previous handler is saved before it is replaced so the hook can chain to it.
        hook_->saved = Screen->OnActiveFormChange;
        Screen->OnActiveFormChange = ActiveFormHook{hook_};
    }
}

void TCFormTranslator::TranslateFormCaptions() {
    if (!form_) return;
    int cur = getCurrentLanguageID();
    // -1 means no current language; the default language needs no translation.
    if (cur == -1 || cur == defLanguageID_) return;
    translateComponentProps(form_);
}

void TCFormTranslator::activeFormChanged(TObject*) {
    if (IsDesigning()) return;
    if (Screen) checkFormPropsTranslation(Screen->ActiveForm());
    // Passes the event on to the handler that was installed before the hook.
    if (hook_ && hook_->saved) hook_->saved(Screen);
}

void TCFormTranslator::checkFormPropsTranslation(TCustomForm* form) {
    // The translator's own form is handled by TranslateFormCaptions; design-time forms are
    // skipped.
    if (!form || form == form_ || form->IsDesigning()) return;
    TCFormTranslMarker* marker = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        if (dynamic_cast<TCFormTranslator*>(c)) return;  // the form translates itself
        // The first marker found is the one used.
        if (!marker) marker = dynamic_cast<TCFormTranslMarker*>(c);
    }
    if (!marker) marker = new TCFormTranslMarker(form, defLanguageID_);
    int cur = getCurrentLanguageID();
    // Translates only when the language differs from the marker's record, then updates the record
    // so later activations do nothing.
    if (cur != marker->LastLanguage()) {
        translateComponentProps(form);
        marker->SetLastLanguage(cur);
    }
}

void TCFormTranslator::initLangMenuItem() {
    if (!menuItem_ || !active_) return;
    // Cleared first so repeated calls do not add the items twice; if no languages are found the
    // menu stays empty.
    menuItem_->Clear();
    TCStringList langs;
    if (!getSupportedLanguages(langs)) return;
    int cur = getCurrentLanguageID();
    // Without a current language, the default one is checked.
    if (cur == -1) cur = defLanguageID_;
    // Items are owned by the translator's owner, or by the translator itself when it has none.
    TComponent* owner = Owner() ? Owner() : static_cast<TComponent*>(this);
    for (int i = 0; i < langs.count(); ++i) {
        auto* item = new TMenuItem(owner);
        // Each language's ID rides in the list entry's object slot and is kept in the item's Tag.
        int id = int(langs[i].object());
        item->SetCaption(langs[i].str());
        item->SetTag(id);
        // Radio items that share one group index are mutually exclusive.
        item->SetGroupIndex(111);
        item->SetRadioItem(true);
        item->SetChecked(id == cur);
        item->OnClick = [this](TObject* s) { ChangeLanguageClick(s); };
        menuItem_->Add(item);
    }
}

void TCFormTranslator::ChangeLanguageClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    // Choosing the language already checked does nothing; if storing the choice fails, no message
    // is shown.
    if (!item || item->Checked()) return;
    if (!storeLanguageID(int(item->Tag()))) return;
    // Said in the language chosen, title and button too: the one the user
    // reads from now on.
    int chosen = int(item->Tag());
    String msg = zrnTranslateStringIn(chosen, "Языковые изменения вступят в силу после перезагрузки программы!").str();
    // An OnMessage handler takes the place of the dialog.
    if (OnMessage) OnMessage(msg, mtInformation, mbSet(mbOK));
    else ShowModalAndFree(CreateMessageDialog(msg, mtInformation, mbSet(mbOK), chosen));
}
