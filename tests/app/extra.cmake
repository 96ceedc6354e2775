# The program tests run the built executable.
zrx_test_uses_program(ZrX509_ZERUvorido ZRX_PROGRAM app_Program_test app_RootsStart_test)
# The tests of root's display run clients of the users' on X servers.
target_link_libraries(app_RootsStart_test PRIVATE xcb)

# The test build has the testers' password shortcuts built in.
zrx_link_tester_passwords(app)

# Generations onto tokens that fail part-way go through the fault-injecting
# PKCS#11 module.
target_link_libraries(app_KeyGeneration_test PRIVATE zrx_p11fault)

# The generic plugin a hostile user plants for root's run to find.
add_library(zrx_planted_generic MODULE ${CMAKE_CURRENT_SOURCE_DIR}/app/PlantedGenericPlugin.cpp)
set_target_properties(zrx_planted_generic PROPERTIES AUTOMOC ON OUTPUT_NAME zrxplanted)
target_include_directories(zrx_planted_generic PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(zrx_planted_generic PRIVATE Qt6::Gui)
zrx_test_uses_program(zrx_planted_generic ZRX_PLANTED_PLUGIN app_RootsStart_test)

# The profiling library a hostile user names for the OpenMP runtime to load
# before the program's main.
add_library(zrx_planted_profiling MODULE ${CMAKE_CURRENT_SOURCE_DIR}/app/PlantedProfilingLibrary.cpp)
target_include_directories(zrx_planted_profiling PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(zrx_planted_profiling PRIVATE ${ZRX_WARNINGS})
zrx_test_uses_program(zrx_planted_profiling ZRX_PLANTED_PROFILING app_RootsStart_test)
