#pragma once
// The read-only tree of objects that the object windows show beside their
// HTML view: pictures from Images, the window's pop-up menu, and its handlers
// for a change of the selected node and for drawing an item.
#include "platform/framework/TreeView.h"

class TCustomImageList;
class TPopupMenu;

TTreeView* makeObjectTree(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align,
                          TCustomImageList* Images, TPopupMenu* Menu, TTVChangedEvent OnChange,
                          TTVAdvancedCustomDrawItemEvent OnDrawItem);
