# The display tests connect as the X library connects.
target_link_libraries(platform_runtime_RootsDisplay_test PRIVATE xcb)
