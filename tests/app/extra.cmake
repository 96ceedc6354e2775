# The program tests run the built executable.
foreach(test app_Program_test app_RootsStart_test)
  if(TARGET ${test})
    target_compile_definitions(${test} PRIVATE ZRX_PROGRAM="$<TARGET_FILE:ZrX509_ZERUvorido>")
    add_dependencies(${test} ZrX509_ZERUvorido)
  endif()
endforeach()

# The test build has the testers' password shortcuts built in.
zrx_link_tester_passwords(app)

# Generations onto tokens that fail part-way go through the fault-injecting
# PKCS#11 module.
target_link_libraries(app_KeyGeneration_test PRIVATE zrx_p11fault)

# The generic plugin a hostile user plants for root's run to find.
add_library(zrx_planted_generic MODULE ${CMAKE_CURRENT_SOURCE_DIR}/app/PlantedGenericPlugin.cpp)
set_target_properties(zrx_planted_generic PROPERTIES AUTOMOC ON OUTPUT_NAME zrxplanted)
target_link_libraries(zrx_planted_generic PRIVATE Qt6::Gui)
if(TARGET app_RootsStart_test)
  target_compile_definitions(app_RootsStart_test PRIVATE ZRX_PLANTED_PLUGIN="$<TARGET_FILE:zrx_planted_generic>")
  add_dependencies(app_RootsStart_test zrx_planted_generic)
endif()
