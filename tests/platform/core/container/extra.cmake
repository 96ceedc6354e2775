# The key-memory test installs the program's protection of key material.
target_link_libraries(platform_core_container_KeyMemory_test PRIVATE zrx_core_crypto)
