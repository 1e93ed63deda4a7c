# The record of a game and its parser (replay/record.h): standard library
# only, so the services, the page's program, the server and the tools all
# link this one library.
add_library(quill_record STATIC ${PROJECT_SOURCE_DIR}/replay/record.cpp
                                ${PROJECT_SOURCE_DIR}/replay/sha256.cpp)
target_include_directories(quill_record PUBLIC ${PROJECT_SOURCE_DIR})
