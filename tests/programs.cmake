# How the programs fit the system around them: the console's command line and
# display check, each program's manners on a terminal, its manual page
# against its help, and the console's Qt options on a real X server.
# Registered with veltrane_test() (see CMakeLists.txt).

veltrane_test(programs_commandline_test KIND unit OWNMAIN
    SOURCES programs/commandline_test.cpp LIBS veltrane_commandline)

# The command-line tool joins the table when this build makes it.
veltrane_test(programs_manners_test KIND unit
    SOURCES programs/manners_test.cpp programs/run.h)
target_compile_definitions(programs_manners_test PRIVATE
    VELTRANE_VERSION="${PROJECT_VERSION}"
    VELTRANE_MAN_DIR="${PROJECT_SOURCE_DIR}/docs/man"
    VELTRANE_CLI_EXE="$<$<TARGET_EXISTS:veltrane-cli>:$<TARGET_FILE:veltrane-cli>>")

veltrane_test(programs_console_x11_test KIND x11
    SOURCES programs/console_x11_test.cpp programs/run.h)

# Each folder includes only its own headers and those below it, each by its
# folder's name ("core/view.h").
add_test(NAME programs_includes_test
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/programs/includes.cmake)
set_tests_properties(programs_includes_test PROPERTIES LABELS unit)
