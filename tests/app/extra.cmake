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
