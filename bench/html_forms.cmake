# Pages of many form controls (selects of one option, text inputs) loaded into
# the viewer at growing counts, to show that the time grows linearly with the
# number of controls.
zrx_bench(bench_html_forms SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_forms_bench.cpp LIBS zrx_html_viewer Qt6::Gui)
