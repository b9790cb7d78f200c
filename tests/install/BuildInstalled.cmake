# Configures and builds the products in a tree of their own, beside the test build (no
# sanitizers, no tests), with no setting for installation but the prefix: the programs run
# from a DESTDIR as installed and decide where the stores live by themselves.
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
            -DCMAKE_BUILD_TYPE=Debug -DCMAKE_INSTALL_PREFIX=/usr
            -DDV_BUILD_TESTS=OFF -DDV_BUILD_BENCH=OFF
            # The pugixml this build takes, wherever its source was put.
            -DDV_PUGIXML_SOURCE=${PUGIXML_SOURCE}
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j4 OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
