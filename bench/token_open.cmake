# Opening a token container that holds many records of key pairs to remove
# (what killed saves leave), beside the module's own removal of as many
# objects: the settling reads the token once for all records.
zrx_bench(bench_token_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/token_open_bench.cpp LIBS zrx_p11)
