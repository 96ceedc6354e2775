# The certification authority's configuration file with its secrets sealed
# under the installation secret, loaded, saved and loaded again.
zrx_fuzz(ca_config SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ca_config_fuzz.cpp LIBS zrx_app_config)
