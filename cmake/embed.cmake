# Turns one data file (optionally gzip-compressed) into a C++ source that
# defines a byte array and its size:
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... [-DGUNZIP=ON] [-DNAMESPACE=...] -P embed.cmake
# The array lives in NAMESPACE, pc::fonts::data unless given.
if(NOT NAMESPACE)
    set(NAMESPACE pc::fonts::data)
endif()
if(GUNZIP)
    set(raw "${OUTPUT}.raw")
    execute_process(COMMAND gzip -dc "${INPUT}" OUTPUT_FILE "${raw}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "could not decompress ${INPUT}")
    endif()
    set(INPUT "${raw}")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} at build time.\n"
    "#include <cstddef>\n#include <cstdint>\n"
    "namespace ${NAMESPACE} {\n"
    "extern const std::uint8_t ${SYMBOL}[] = {\n${bytes}\n};\n"
    "extern const std::size_t ${SYMBOL}_size = ${size};\n"
    "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
