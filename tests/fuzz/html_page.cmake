# Whole pages through the viewer: loaded, laid out at three widths, painted
# off screen and laid out for print. Each input has a time limit (seconds,
# generous for the sanitizer build): a page that takes this long is a fault.
# Pages over 256 KB are not taken (INPUT_LIMIT): a seed over it fails.
zrx_fuzz(html_page SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/html_page_fuzz.cpp LIBS zrx_html_viewer TIMEOUT 30
         INPUT_LIMIT 262144)
