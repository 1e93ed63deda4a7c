# cmake -DINPUT=<file.gz> -DOUTPUT=<file> -P gunzip.cmake
# Writes the decompressed contents of INPUT to OUTPUT, with Debian's gzip.
execute_process(COMMAND gzip -dc "${INPUT}" OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not decompress ${INPUT}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
