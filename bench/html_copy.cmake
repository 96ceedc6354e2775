# Copying a selection to the clipboard: short selections at the middle and
# near the end of pages of 2-5 MB and select-all, each again on a shown page
# and as the first copy after loading, beside a copy of the source bytes the
# copy must hold and a small text page.
zrx_bench(bench_html_copy SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_copy_bench.cpp
          LIBS zrx_html_viewer Qt6::Widgets)
