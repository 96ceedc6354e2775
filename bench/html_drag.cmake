# Drag selection over a large table, the program's CRL view and long text:
# moves that end on text beside moves that end beside it.
zrx_bench(bench_html_drag SOURCES ${CMAKE_CURRENT_LIST_DIR}/html_drag_bench.cpp
          LIBS zrx_html_viewer zrx_core_x509 Qt6::Widgets OpenSSL::Crypto)
# The CRL view's certificates come from the tests' small PKI.
target_include_directories(bench_html_drag PRIVATE ${PROJECT_SOURCE_DIR}/tests)
