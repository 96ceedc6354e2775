# Page source cut into the clipboard's "HTML Format" block and text/html
# fragment, from its UTF-8 bytes and from its UTF-16 form. A campaign tries
# inputs up to 64 KB: the copy index keeps its places every 16 KB of markup,
# and only inputs past 32 KB reach a second one. Among the many short inputs
# of a working corpus those are rarely mutated, so half of a campaign's time
# goes to a job of inputs of 32 KB and more (LONG_INPUTS).
zrx_fuzz(html_copy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/html_copy_fuzz.cpp LIBS zrx_html_viewer MAX_LEN 65536
         LONG_INPUTS 32768)
