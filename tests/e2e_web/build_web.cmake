# cmake -DSOURCE=... -DBINARY=... -DWERROR=ON|OFF -P build_web.cmake
# Configures and builds the web build with Debian's emscripten.
find_program(EMCMAKE emcmake)
if(NOT EMCMAKE)
    message(FATAL_ERROR "emcmake not found: install the Debian package emscripten")
endif()
# Debian's emscripten finds its JavaScript modules there; a node not
# installed by Debian does not look there by itself.
set(ENV{NODE_PATH} /usr/share/nodejs)
execute_process(
    COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY}
            -DCMAKE_BUILD_TYPE=Release -DQUILL_WERROR=${WERROR}
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j8 COMMAND_ERROR_IS_FATAL ANY)
