/*
 * Builds a read-only tree view owned by Owner and shown in Parent, with the given name, alignment,
 * image list, pop-up menu and handlers for selection change and item drawing, and returns it.
 */
#include "components/ObjectTree.h"

#include <utility>

TTreeView* makeObjectTree(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align,
                          TCustomImageList* Images, TPopupMenu* Menu, TTVChangedEvent OnChange,
                          TTVAdvancedCustomDrawItemEvent OnDrawItem) {
    auto* tree = new TTreeView(Owner);
    tree->SetName(Name);
    tree->SetParent(Parent);
    tree->SetAlign(Align);
    tree->SetImages(Images);
    tree->SetReadOnly(true);
    tree->SetPopupMenu(Menu);
    tree->OnChange = std::move(OnChange);
    tree->OnAdvancedCustomDrawItem = std::move(OnDrawItem);
    return tree;
}
