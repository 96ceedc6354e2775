/*
 * Builds a scrolling form of labelled editors for one edits entry: a simple entry (or a set) gets
 * one row, any other entry gets one row per sub-entry. createCEditor picks the editor class from
 * the value type, and addEditor places each editor under the previous row with its label.
 * addEditor also records a Row of name, editor, label and entry in FRows, which every lookup,
 * focus and value method then walks. setEntryEx is the entry point; it may first write the editors
 * back into the old entry through getValues and then rebuilds. The On*EditorValue handlers sit
 * between every editor's text and its entry, in both directions.
 */
#include "components/CEditorsBox.h"

#include <algorithm>

#include "components/CDescriptedFlagsBox.h"
#include "components/CFileNameEdit.h"
#include "components/CNumberEdit.h"
#include "components/CheckBoxes.h"
#include "components/OidEdit.h"
#include "components/UXDateTime.h"
#include "platform/framework/MsgCtrls.h"
#include "platform/runtime/Log.h"

namespace {
// Height of the tallest editor createCEditor has made so far, across all boxes; it only ever
// grows.
int gMaxEditorHeight = 0;

// Blanks and control characters off both ends.
String trimControls(const String& s) {
    // Every byte up to and including the space counts as blank, and bytes above 0x7F are kept;
    // e.g. "\t ab\r\n" gives "ab", and an all-blank string gives an empty one.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Shared setup of the enum, set and flags editors: list kind, value conversion and seven visible
// rows.
TCDescriptedFlagsBox* newFlagsBox(TComponent* owner, TCCheckListType type, bool convert) {
    auto* b = new TCDescriptedFlagsBox(owner);
    b->SetListType(type);
    b->SetConvertValue(convert);
    b->SetRowsVisible(7);
    return b;
}

void nameEditor(TCompoundEdit* e, const String& name) {
    // A second field of the same name keeps its editor unnamed rather than
    // failing the whole box.
    try {
        // A flags box is named through its own type's SetName.
        if (auto* fb = dynamic_cast<TCDescriptedFlagsBox*>(e)) fb->SetName(name);
        else e->SetName(name);
    } catch (const EComponentError&) {}
}
}  // namespace

// Turns a field name into the key its input history is kept under: backslashes become underscores,
// so the name stays one segment below the fixed prefix, e.g. "a\b" becomes "a_b".
String editorHistoryKey(const String& name) {
    String safe = name;
    std::replace(safe.begin(), safe.end(), '\\', '_');
    return "software\\zoren\\X509Editors\\" + safe;
}

// addEditor compares date and time pickers against this height.
int createdEditorsMaxHeight() { return gMaxEditorHeight; }

// Returns a hidden editor for one value type, or nullptr for -1 and xvtNone. A type not listed
// gets a history edit; with a non-empty name it keeps up to 40 past values under
// editorHistoryKey(name) and loads them at once. Every editor made here is parented to owner when
// owner is a window control, named after the field and counted in gMaxEditorHeight.
TCompoundEdit* createCEditor(TComponent* owner, TCEditsEntryType type, const String& name) {
    TCompoundEdit* e = nullptr;
    switch (int(type)) {
    case -1:
    case xvtNone: return nullptr;
    case xvtBool: e = new TCBoolBox(owner); break;
    case xvtInt: e = new TCNumberEdit(owner); break;
    case xvtDate:
    case xvtTime: {
        auto* p = new TUXDateTimePicker(owner);
        p->SetKind(type == xvtDate ? dtkDate : dtkTime);
        p->DTPicker()->SetShowCheckbox(true);
        p->SetAutoGrayed(false);
        e = p;
        break;
    }
    case xvtDateTime: e = new TUXDatetimeEditor(owner); break;
    case xvtBinary: e = new TCFileNameEdit(owner); break;
    case xvtObject: e = new TCOIDEdit(owner); break;
    case xvtEnum: e = newFlagsBox(owner, clsSingleSelection, false); break;
    case xvtSet: e = newFlagsBox(owner, clsCheckboxes, true); break;
    case xvtFlags: e = newFlagsBox(owner, clsCheckboxes, false); break;
    default: {
        auto* h = new TCompoundHistoryEdit(owner);
        if (!name.empty()) {
            h->SetSaveHistory(true);
            h->SetMaxHistCount(40);
            h->RegInfo()->SetKey(editorHistoryKey(name));
            h->RegInfo()->SetValueName(name);
            h->SetLoadOnFocus(true);
            h->SetRowsVisible(5);
            h->Load();
        }
        e = h;
        break;
    }
    }
    // New editors start hidden; addEditor shows them once they are placed.
    e->SetVisible(false);
    if (auto* p = dynamic_cast<TWinControl*>(owner)) e->SetParent(p);
    nameEditor(e, name);
    gMaxEditorHeight = std::max(gMaxEditorHeight, e->Height());
    return e;
}

// ---- TCEditorsBox

IMPLEMENT_CLASS(TCEditorsBox, TScrollBox) {
    r.Boolean("DebugMode", &TCEditorsBox::DebugMode, &TCEditorsBox::SetDebugMode);
    r.Str("HistoryPrefix", &TCEditorsBox::HistoryPrefix, &TCEditorsBox::SetHistoryPrefix);
    r.Boolean("MarkRequiredFields", &TCEditorsBox::MarkRequiredFields, &TCEditorsBox::SetMarkRequiredFields);
    r.Boolean("ReadOnly", &TCEditorsBox::ReadOnly, &TCEditorsBox::SetReadOnly);
    r.Boolean("SaveValues", &TCEditorsBox::SaveValues, &TCEditorsBox::SetSaveValues);
    r.Boolean("TextAsHint", &TCEditorsBox::TextAsHint, &TCEditorsBox::SetTextAsHint);
}

// The rows can be taller than the box, so it scrolls.
TCEditorsBox::TCEditorsBox(TComponent* AOwner) : TScrollBox(AOwner) {
    SetAutoScroll(true);
    SetDoubleBuffered(true);
}

TCEditorsBox::~TCEditorsBox() {
    FRows.clear();
    FEntry = nullptr;
}

// Switches the box to another entry. A null entry empties the box, the same entry only reloads the
// editors from it and ignores writeBack, and a new entry gets its rows rebuilt. With writeBack the
// current editors are first saved into the entry they were made for, which must happen before
// FEntry and FRows change. Returns false only when that save fails for some field.
bool TCEditorsBox::setEntryEx(TCXEditsEntry* entry, bool writeBack) {
    bool ok = true;
    if (!entry) {
        if (writeBack) ok = getValues();
        Reset();
        return ok;
    }
    if (entry == FEntry) {
        setValues();
        return true;
    }
    if (writeBack) ok = getValues();
    FEntry = entry;
    createEditors();
    return ok;
}

void TCEditorsBox::Reset() {
    FEntry = nullptr;
    Clear();
}

// Rows go first, then every child control is freed from the last one down, since each Free takes
// it out of the list and shrinks ControlCount.
void TCEditorsBox::Clear() {
    FRows.clear();
    while (ControlCount() > 0) Controls(ControlCount() - 1)->Free();
    UpdateScrollRange();
}

TCompoundEdit* TCEditorsBox::GetControls(int index) const {
    return index >= 0 && index < GetEditorCount() ? FRows[size_t(index)].editor : nullptr;
}

TLabel* TCEditorsBox::GetLabel(int index) const {
    return index >= 0 && index < GetEditorCount() ? FRows[size_t(index)].label : nullptr;
}

// The match ignores case, and the first match wins; index, when given, receives its position.
const TCEditorsBox::Row* TCEditorsBox::rowByName(const String& name, int* index) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (SameText(FRows[i].name, name)) {
            if (index) *index = int(i);
            return &FRows[i];
        }
    return nullptr;
}

const TCEditorsBox::Row* TCEditorsBox::rowOfEditor(const TCompoundEdit* editor) const {
    if (!editor) return nullptr;
    for (const Row& r : FRows)
        if (r.editor == editor) return &r;
    return nullptr;
}

// With required fields marked, the long name is used for every caption here; updateEditor uses it
// only for entries that cannot be empty.
String TCEditorsBox::captionOf(const TCXEditsEntry* entry) const {
    return (FMarkRequiredFields ? entry->longName_nf() : entry->caption()).str();
}

// ReadOnly disables every editor; otherwise DebugMode enables even the entries that are disabled.
bool TCEditorsBox::editorEnabled(const TCXEditsEntry* entry) const {
    if (FReadOnly) return false;
    return FDebugMode || entry->enabled();
}

// Rebuilds all rows for FEntry. addEditor left 17 pixels for a vertical scroll bar, and once the
// scroll range shows no bar is needed each editor takes that space back. The right anchor lets
// editors stretch with the box, and realignEditors then lines them up past the widest label.
void TCEditorsBox::createEditors() {
    FLabelWidth = 0;
    createEditorsInt();
    UpdateScrollRange();
    if (!FRows.empty()) {
        bool bar = VertScrollBarVisible();
        for (Row& r : FRows) {
            if (!bar) r.editor->SetWidth(r.editor->Width() + 17);
            r.editor->SetAnchors(r.editor->Anchors() | akSet(akRight));
        }
    }
    realignEditors();
}

void TCEditorsBox::createEditorsInt() {
    Clear();
    // Clear has already run, so a null entry leaves an empty box.
    if (!FEntry) return;
    // The same rule decides the rows here and in getValues/setValues.
    if (FEntry->isSimple() || FEntry->getValueType() == xvtSet) {
        addEditor(FEntry, 0);
        return;
    }
    if (TCXEditsList* list = FEntry->getSubEntries())
        for (int i = 0; i < list->count(); ++i) addEditor(list->at(i), 0);
}

// Lays out one row below the last and returns its editor. It returns nullptr when entry is null,
// when its type has no editor, or when OnBeforeCreateEditor or OnCreateEditor refuses it; a
// refused editor is freed and no row is added. With clientWidth 0 the box's client width less 17
// (room for a scroll bar) is used. The editor column starts a third of the way in plus 20: with
// clientWidth 300 it starts at 120 and is 178 wide.
TCompoundEdit* TCEditorsBox::addEditor(TCXEditsEntry* entry, int clientWidth) {
    if (!entry) return nullptr;
    if (clientWidth == 0) clientWidth = ClientWidth() - 17;
    TCEditsEntryType type = entry->valueType();
    String name = entry->getName().str();
    String caption = captionOf(entry);
    String value = entry->getValue().str();
    int labelColumn = clientWidth / 3 + 20;
    // The first row sits at 2; each later row sits 5 pixels under the previous editor.
    int top = FRows.empty() ? 2 : FRows.back().editor->Top() + FRows.back().editor->Height() + 5;

    if (OnBeforeCreateEditor && !OnBeforeCreateEditor(this, type, name, caption, value)) return nullptr;
    TCompoundEdit* editor = createCEditor(this, type, name);
    if (!editor) return nullptr;
    editor->SetBounds(labelColumn, top, clientWidth - labelColumn - 2, editor->Height());
    editor->SetParent(this);
    editor->Show();
    if (OnCreateEditor && !OnCreateEditor(this, editor, type, name, caption, value)) {
        editor->Free();
        return nullptr;
    }

    auto* label = new TLabel(this);
    label->SetParent(this);
    label->SetLeft(2);
    label->SetWordWrap(true);
    label->SetAutoSize(false);
    label->SetTop(top + 2);
    label->SetWidth(labelColumn - 2);
    label->SetCaption(caption + ":");
    label->SetFocusControl(editor);
    label->SetHint(caption);
    label->SetShowHint(true);
    // A caption wrapped to more lines keeps them all visible; the editor
    // then sits on the label's last line.
    label->SetHeight(std::max(label->Height(), MeasureWrappedText(label->Caption(), label->Font(), label->Width()).cy));
    if (label->Height() > editor->Height()) editor->SetTop(label->Top() + label->Height() - editor->Height() - 1);
    editor->SetHint(caption);
    editor->SetShowHint(true);
    // realignEditors keeps every editor to the right of this width.
    FLabelWidth = std::max(FLabelWidth, label->Width());

    if (type == xvtString && !entry->getInputMask().isEmpty()) editor->SetEditMask(entry->getInputMask().str());
    editor->enable(editorEnabled(entry));
    if (FDebugMode) label->SetEnabled(entry->enabled());
    editor->SetSelLength(0);
    label->OnClick = [this, label](TObject*) { lblClick(label); };

    // The row is recorded before the type-specific setup: uxdtmpckrGrayed and entryOfEditor find
    // this editor only through FRows, and both may run from here on.
    FRows.push_back(Row{name, editor, label, entry});

    // For string history edits, option flag bit 1 turns history saving off. HistoryPrefix renames
    // the stored value as prefix_name, e.g. prefix "req" with value name "CN" gives "req_CN".
    if (type == xvtString)
        if (auto* h = dynamic_cast<TCompoundHistoryEdit*>(editor)) {
            h->SetMaxLength(entry->getMaxLength());
            h->SetTextAsHint(FTextAsHint);
            if (entry->optionFlags() & 1u) h->SetSaveHistory(false);
            if (FSaveValues) h->SetSaveValue(true);
            if (!FHistoryPrefix.empty()) h->SetNewValueName(FHistoryPrefix + "_" + h->RegInfo()->ValueName());
        }
    if (type == xvtDate || type == xvtTime)
        if (auto* p = dynamic_cast<TUXDateTimePicker*>(editor)) {
            p->SetAutoGrayed(true);
            p->setTextValue("");
            // A picker shorter than the tallest editor made so far is set to 21 pixels.
            if (p->Height() < createdEditorsMaxHeight()) p->SetHeight(21);
            p->OnGrayed = [this](TObject* s, bool g) { uxdtmpckrGrayed(s, g); };
            // The picker starts grayed: its label says so at once.
            uxdtmpckrGrayed(p, p->Grayed());
        }
    // The entry's value is loaded last, through the same handler path setValues uses.
    setEditorsValue(editor, value);
    return editor;
}

// Moves any editor that would overlap the widest label to 4 pixels past it, and stretches every
// editor to 2 pixels short of the client edge.
void TCEditorsBox::realignEditors() {
    for (const Row& r : FRows) {
        if (r.editor->Left() < FLabelWidth + 4) r.editor->SetLeft(FLabelWidth + 4);
        r.editor->SetWidth(ClientWidth() - r.editor->Left() - 2);
    }
    UpdateScrollRange();
}

// OnSetEditorValue returning true means it set the editor itself; the editor is then left alone
// and true is returned. If it returns false, the editor gets v, possibly changed by the handler.
bool TCEditorsBox::setEditorsValue(TCompoundEdit* editor, const String& value) {
    // The handler may change the value the editor then gets.
    String v = value;
    if (OnSetEditorValue && OnSetEditorValue(this, editor, v)) return true;
    return editor->setTextValue(v);
}

// The editor's text is trimmed of blanks and control characters before OnGetEditorValue may change
// it or, by returning false, reject it.
bool TCEditorsBox::getEditorsValue(TCompoundEdit* editor, String& value) {
    value = trimControls(editor->getTextValue());
    if (OnGetEditorValue) return OnGetEditorValue(this, editor, value);
    return true;
}

// Reads one field by name. It returns false for an unknown name, a rejected value or an exception;
// an exception is logged with the name, row count and row index.
bool TCEditorsBox::getValue(const String& name, String& value) {
    int index = -1;
    const Row* r = rowByName(name, &index);
    if (!r) return false;
    try {
        return getEditorsValue(r->editor, value);
    } catch (const std::exception&) {
        csLogFmtText(-1, "Ошибка получения значения поля '%s', listCount = %d, index = %d", name.c_str(),
                     GetEditorCount(), index);
        return false;
    }
}

bool TCEditorsBox::setValue(const String& name, const String& value) {
    const Row* r = rowByName(name);
    return r && setEditorsValue(r->editor, value);
}

bool TCEditorsBox::getValues() {
    if (!FEntry) return true;
    // Every row is read back into the entry it edits; a failing field does
    // not stop the others.
    bool ok = true;
    for (size_t i = 0; i < FRows.size(); ++i) {
        Row r = FRows[i];
        String value;
        bool got = false;
        try {
            got = getEditorsValue(r.editor, value);
        } catch (const std::exception&) {
            csLogFmtText(-1, "Ошибка получения значения поля '%s', listCount = %d, index = %d", r.name.c_str(),
                         GetEditorCount(), int(i));
        }
        // The entry may refuse the text as well, and that counts as a failure of the field.
        if (got && zrx::x509::failed(r.entry->setValue(value.c_str()))) got = false;
        ok = ok && got;
    }
    return ok;
}

// Reloads every editor from its entry, through OnSetEditorValue.
void TCEditorsBox::setValues() {
    if (!FEntry) return;
    for (const Row& r : FRows) setEditorsValue(r.editor, r.entry->getValue().str());
}

TCompoundEdit* TCEditorsBox::editorByName(const String& name) const {
    const Row* r = rowByName(name);
    return r ? r->editor : nullptr;
}

TCompoundEdit* TCEditorsBox::editorOfEntry(const TCXEditsEntry* entry) const {
    if (!entry) return nullptr;
    for (const Row& r : FRows)
        if (r.entry == entry) return r.editor;
    return nullptr;
}

TCXEditsEntry* TCEditorsBox::entryOfEditor(const TCompoundEdit* editor) const {
    const Row* r = rowOfEditor(editor);
    return r ? r->entry : nullptr;
}

TCXEditsEntry* TCEditorsBox::entryAt(int index) const {
    return index >= 0 && index < GetEditorCount() ? FRows[size_t(index)].entry : nullptr;
}

// Returns -1 when no editor has focus, which currentEditor turns into nullptr.
int TCEditorsBox::currentEditorIndex() const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].editor->editorFocused()) return int(i);
    return -1;
}

TCompoundEdit* TCEditorsBox::currentEditor() const { return GetControls(currentEditorIndex()); }

void TCEditorsBox::focusEditor(const String& name) {
    if (TCompoundEdit* e = editorByName(name))
        if (e->CanFocus()) e->SetFocus();
}

// Only rows before the last can pass the focus on; for the last row, or an editor not in the box,
// nothing happens.
void TCEditorsBox::focusNext(TCompoundEdit* editor) {
    for (size_t i = 0; i + 1 < FRows.size(); ++i)
        if (FRows[i].editor == editor) {
            if (FRows[i + 1].editor->CanFocus()) FRows[i + 1].editor->SetFocus();
            return;
        }
}

// Returns the first required field (one whose entry cannot be empty) whose text is blank after
// trimming, or nullptr.
TCompoundEdit* TCEditorsBox::haseNotFilled() const {
    for (const Row& r : FRows)
        if (!r.entry->canEmpty() && Trim(r.editor->getTextValue()).empty()) return r.editor;
    return nullptr;
}

// Reapplies an entry's mask, enabled state and caption to the first row of that entry. A
// non-string entry, or one with no mask, has its mask cleared.
void TCEditorsBox::updateEditor(TCXEditsEntry* entry) {
    if (!entry) return;
    for (Row& r : FRows) {
        if (r.entry != entry) continue;
        r.editor->SetEditMask(entry->valueType() == xvtString && !entry->getInputMask().isEmpty()
                                  ? entry->getInputMask().str()
                                  : String());
        r.editor->enable(editorEnabled(entry));
        if (FDebugMode) r.label->SetEnabled(entry->enabled());
        String caption =
            FMarkRequiredFields && !entry->canEmpty() ? entry->longName_nf().str() : entry->caption().str();
        r.label->SetCaption(caption + ":");
        return;
    }
}

void TCEditorsBox::hideDropped() {
    for (const Row& r : FRows) r.editor->hideDropped();
}

bool TCEditorsBox::haseDropped() const {
    return std::any_of(FRows.begin(), FRows.end(), [](const Row& r) { return r.editor->haseDropped(); });
}

void TCEditorsBox::SetReadOnly(bool v) {
    FReadOnly = v;
    // The enabled state of every existing row is recomputed under the new flag.
    for (const Row& r : FRows) r.editor->enable(editorEnabled(r.entry));
}

// Clicking a date or time label toggles its picker between grayed and set, if the picker is
// enabled; any other label focuses its editor.
void TCEditorsBox::lblClick(TLabel* label) {
    for (const Row& r : FRows) {
        if (r.label != label) continue;
        if (auto* p = dynamic_cast<TUXDateTimePicker*>(r.editor)) {
            if (r.editor->Enabled()) p->SetGrayed(!p->Grayed());
        } else if (r.editor->CanFocus()) {
            r.editor->SetFocus();
        }
        return;
    }
}

void TCEditorsBox::uxdtmpckrGrayed(TObject* Sender, bool isGrayed) {
    for (const Row& r : FRows)
        if (r.editor == Sender) {
            // Grey says "no value"; the tone moves as far as each style needs to read.
            r.label->SetFontToneKept(isGrayed);
            r.label->Font()->SetColor(isGrayed ? TColor(0x808080) : clBtnText);
        }
}
