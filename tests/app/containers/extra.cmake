# The test build has the testers' password shortcuts built in.
zrx_link_tester_passwords(app/containers)

# Deletions on a token that keeps its key objects go through the
# fault-injecting PKCS#11 module.
target_link_libraries(app_containers_CtxListsViewFrame_test PRIVATE zrx_p11fault)

# The container view's error boxes read as after the program's start-up.
target_link_libraries(app_containers_ViewPrivatesFrame_test PRIVATE zrx_app)
