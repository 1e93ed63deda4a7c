# Turns one data file into a C++ source that defines a byte array and its
# size, in NAMESPACE:
#   cmake -DINPUT=... -DOUTPUT=... -DSYMBOL=... -DNAMESPACE=... -P embed.cmake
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
