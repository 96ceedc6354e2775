#pragma once
// The viewer the HTML benchmarks load their pages into: one for the whole
// run, 800 pixels wide, without a border, as a page is shown in the program.
#include "html/viewer/HtmlViewer.h"
#include "platform/framework/Forms.h"

namespace htmlbench {

inline THtmlViewer& Viewer() {
    static THtmlViewer* viewer = [] {
        auto* v = new THtmlViewer(Application);
        v->SetBorderStyle(htNone);
        v->SetBounds(0, 0, 800, 600);
        return v;
    }();
    return *viewer;
}

}  // namespace htmlbench
