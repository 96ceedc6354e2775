# The values a token carries for this program: records of keys still to
# remove, PIN records, and the content copy's value header.
zrx_fuzz(token_records SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/token_records_fuzz.cpp LIBS zrx_p11)
