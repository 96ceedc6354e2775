# The update settings file and the versions file that stands in for it, with
# the proxy account: its name scrambled, its password sealed under the
# installation secret (or in the older scrambled form, which the reader seals).
zrx_fuzz(update_settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/update_settings_fuzz.cpp LIBS zrx_update)
