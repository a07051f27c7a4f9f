# Checks that the code leans one way: each folder includes only its own
# headers and those of the folders below it. Run as
#   cmake -DROOT=<source tree> -P includes.cmake
# and fails with one line per include that leans the wrong way. Linking
# catches most of these too, but not a header that declares only
# interfaces, such as the core's views.

cmake_minimum_required(VERSION 3.25)

set(allowed_wire wire)
set(allowed_link link wire)
set(allowed_scan scan wire)
set(allowed_imaging imaging wire)
set(allowed_encoder encoder wire)
set(allowed_history history wire)
set(allowed_core core link scan imaging encoder wire)
set(allowed_widgets widgets encoder imaging history wire)
set(allowed_ui ui core widgets link scan imaging encoder history wire)
set(allowed_cli cli link scan imaging encoder wire)
set(allowed_sim sim wire)

set(wrong "")
foreach(folder wire link scan imaging encoder history core widgets ui cli sim)
    if(folder STREQUAL "cli" OR folder STREQUAL "sim")
        set(dir ${ROOT}/${folder})
    else()
        set(dir ${ROOT}/src/${folder})
    endif()
    file(GLOB sources ${dir}/*.h ${dir}/*.cpp)
    foreach(source ${sources})
        file(STRINGS ${source} includes REGEX "^#include \"")
        foreach(line ${includes})
            string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
            if(NOT header MATCHES "/")
                list(APPEND wrong "${source}: \"${header}\" does not name its folder")
                continue()
            endif()
            string(REGEX REPLACE "/.*" "" target "${header}")
            if(NOT target IN_LIST allowed_${folder})
                list(APPEND wrong "${source}: ${folder} includes ${header}")
            endif()
        endforeach()
    endforeach()
endforeach()

if(wrong)
    list(JOIN wrong "\n" text)
    message(FATAL_ERROR "Includes that lean the wrong way:\n${text}")
endif()
message(STATUS "every include leans one way")
