# cmake -DSITE=<site folder> -DTEMPLATE=<sw.js.in> -P service_worker.cmake
# Writes SITE/sw.js: every file of the site (but the worker itself, what the
# browser fetches to install the game, the manifest and the icons in icons/,
# rooms.json and the compressed copies, FILE.br and FILE.gz, which are the
# same files for the browser) in QUILL_FILES, each with
# its Subresource Integrity (sha256-, base64), and in QUILL_VERSION a digest
# of all their contents, the page's included: a build that changes only the
# page is a new worker too.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(REMOVE_ITEM files rooms.json) # asked of the host at each visit: has it online rooms?
list(REMOVE_ITEM files manifest.webmanifest) # with the icons, kept as the browser asks
list(FILTER files EXCLUDE REGEX "^icons/")
list(FILTER files EXCLUDE REGEX "\\.(br|gz)$")
list(SORT files)

# The base64 of the bytes a string of hexadecimal digits spells: each three
# bytes four letters, the last one or two bytes two or three and "=" padding.
function(hex_to_base64 hex out)
    set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
    string(LENGTH ${hex} digits)
    set(text "")
    foreach(at RANGE 0 ${digits} 6)
        string(SUBSTRING ${hex} ${at} 6 group)
        string(LENGTH "${group}" group_digits)
        math(EXPR bytes "${group_digits} / 2")
        if(bytes EQUAL 0)
            break()
        endif()
        math(EXPR value "0x${group} << (8 * (3 - ${bytes}))")
        foreach(letter RANGE ${bytes})
            math(EXPR index "(${value} >> (18 - 6 * ${letter})) & 63")
            string(SUBSTRING ${alphabet} ${index} 1 char)
            string(APPEND text ${char})
        endforeach()
        if(bytes LESS 3)
            math(EXPR missing "3 - ${bytes}")
            string(REPEAT "=" ${missing} padding)
            string(APPEND text ${padding})
        endif()
    endforeach()
    set(${out} ${text} PARENT_SCOPE)
endfunction()

set(digests "")
set(QUILL_FILES "")
foreach(name ${files})
    file(SHA256 ${SITE}/${name} digest)
    string(APPEND digests "${name} ${digest}\n")
    hex_to_base64(${digest} integrity)
    set(address "./${name}")
    if(name STREQUAL "index.html")
        set(address "./") # the page, kept once as the address it is visited at
    endif()
    if(QUILL_FILES)
        string(APPEND QUILL_FILES ", ")
    endif()
    string(APPEND QUILL_FILES "'${address}': 'sha256-${integrity}'")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 16 QUILL_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
