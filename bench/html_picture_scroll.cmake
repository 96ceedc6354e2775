# Scroll steps over a page with one large picture (PNG of each kind, JPEG,
# BMP, GIF still and animated) beside a text page, with the memory each page
# holds once scrolled.
zrx_bench(bench_html_picture_scroll SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_picture_scroll_bench.cpp
          LIBS zrx_html_viewer Qt6::Widgets)
# The GIF pages are built by the tests' GIF writer.
target_include_directories(bench_html_picture_scroll PRIVATE ${PROJECT_SOURCE_DIR}/tests/html/layout)
