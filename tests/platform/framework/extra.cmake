# Qt's record of its dialogs in a run as root with a user's folders: a
# process of its own, which starts Qt after what the program does first.
add_executable(qt_record_of_a_root_run ${CMAKE_CURRENT_SOURCE_DIR}/platform/framework/QtRecordOfARootRun.cpp)
target_link_libraries(qt_record_of_a_root_run PRIVATE zrx_framework)
target_compile_options(qt_record_of_a_root_run PRIVATE ${ZRX_WARNINGS})
zrx_test_uses_program(qt_record_of_a_root_run ZRX_QT_RECORD_CHILD platform_framework_Dialogs_test)

# The framework's dialogs as Qt shows them, answered at once: a process of
# its own, so that a dialog waiting on a file holds only itself.
add_executable(qt_dialogs_of_a_run ${CMAKE_CURRENT_SOURCE_DIR}/platform/framework/QtDialogsOfARun.cpp)
target_link_libraries(qt_dialogs_of_a_run PRIVATE zrx_framework)
target_compile_options(qt_dialogs_of_a_run PRIVATE ${ZRX_WARNINGS})
zrx_test_uses_program(qt_dialogs_of_a_run ZRX_DIALOGS_CHILD platform_framework_Dialogs_test
                      platform_framework_Printers_test)

# A run as root on another user's display, its windows taking every cursor:
# a process of its own, so that a cursor waiting on a file holds only
# itself. The test runs the users' X servers and clients.
add_executable(qt_cursors_of_a_root_run ${CMAKE_CURRENT_SOURCE_DIR}/platform/framework/QtCursorsOfARootRun.cpp)
target_link_libraries(qt_cursors_of_a_root_run PRIVATE zrx_framework)
target_compile_options(qt_cursors_of_a_root_run PRIVATE ${ZRX_WARNINGS})
zrx_test_uses_program(qt_cursors_of_a_root_run ZRX_CURSORS_CHILD platform_framework_DisplayResources_test)
target_link_libraries(platform_framework_DisplayResources_test PRIVATE xcb)
