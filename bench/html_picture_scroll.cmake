# Scroll steps over a page with one large picture (palette and 24-bit PNG)
# beside a text page, with the memory each page holds once scrolled.
zrx_bench(bench_html_picture_scroll SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_picture_scroll_bench.cpp
          LIBS zrx_html_viewer Qt6::Widgets)
