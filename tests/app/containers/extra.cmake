# The test build has the testers' password shortcuts built in.
zrx_link_tester_passwords(app/containers)

# Deletions on a token that keeps its key objects go through the
# fault-injecting PKCS#11 module.
target_link_libraries(app_containers_CtxListsViewFrame_test PRIVATE zrx_p11fault)
