# Copying a selection to the clipboard: a short selection in the middle of a
# 2 MB page, select-all of a page of little text and much hidden source,
# beside a small text page.
zrx_bench(bench_html_copy SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_copy_bench.cpp
          LIBS zrx_html_viewer Qt6::Widgets)
