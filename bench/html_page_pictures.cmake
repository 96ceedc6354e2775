# A page with one large picture (a tiny GIF declaring a huge canvas, a
# 5792 x 5792 PNG and GIF) taken the whole way the page fuzz target takes it:
# loaded, laid out and painted at three widths, and printed; beside a page of
# a line of text, with the memory each page adds.
zrx_bench(bench_html_page_pictures SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_page_pictures_bench.cpp
          LIBS zrx_html_viewer Qt6::Widgets ZLIB::ZLIB)
# The pictures are built by the tests' GIF and PNG writers.
target_include_directories(bench_html_page_pictures PRIVATE ${PROJECT_SOURCE_DIR}/tests/html/layout)
