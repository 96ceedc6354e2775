# Page source cut into the clipboard's "HTML Format" block and text/html
# fragment, from its UTF-8 bytes and from its UTF-16 form.
zrx_fuzz(html_copy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/html_copy_fuzz.cpp LIBS zrx_html_viewer)
