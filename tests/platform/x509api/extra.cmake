# The token fault tests arm the fault-injecting PKCS#11 module.
target_link_libraries(platform_x509api_TokenFaults_test PRIVATE zrx_p11fault)
# Its own stdio and file calls stand in front of the C library's for the
# token module too (a kill between the module's writes of one object).
set_target_properties(platform_x509api_TokenFaults_test PROPERTIES ENABLE_EXPORTS ON)
# The sweep of one failing call at each point of the token operations.
target_link_libraries(platform_x509api_TokenFaultSweep_test PRIVATE zrx_p11fault)
# The stops around a PIN change, judged by programs started afterwards.
target_link_libraries(platform_x509api_TokenPinWindow_test PRIVATE zrx_p11fault)
# Calls carried out with their answer lost, and two first generations.
target_link_libraries(platform_x509api_TokenLostAnswer_test PRIVATE zrx_p11fault)
