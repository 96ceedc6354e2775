# Enhanced and Windows metafiles: the structure checks, the two decoders and
# the picture's bitmaps and mask.
zrx_fuzz(metafile_loader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/metafile_loader_fuzz.cpp LIBS zrx_html_layout)
