zrx_bench(zz_census SOURCES /work/census/census.cpp LIBS zrx_html_viewer Qt6::Gui)
