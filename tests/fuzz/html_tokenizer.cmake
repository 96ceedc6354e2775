# Document text through the HTML tokenizer, the script and textarea readers
# and the parser's property stack. Texts over 64 KB are not taken
# (INPUT_LIMIT): a seed over it fails.
zrx_fuzz(html_tokenizer SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/html_tokenizer_fuzz.cpp LIBS zrx_html_parser
         INPUT_LIMIT 65536)
