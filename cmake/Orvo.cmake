# The house's build rules: one library per folder, its tests and test support beside it, and include paths that show
# a folder only the layers it may use (docs/ARCHITECTURE.md; scripts/check-layering checks the same rules by text).

# Bottom to top. A folder may include the folders before it in its own list and itself, never one after it. In app/
# the subsystems come first, then the UI folders, then the start-up wiring (program) above them all; a folder that
# does not exist yet keeps its place for when it arrives, and a new folder is given the place right after the last
# folder it builds on (docs/ARCHITECTURE.md). scripts/check-layering reads these lists from this file.
set(ORVO_PLATFORM_ORDER foundation store security system audio/units audio/dsp audio/hal media ui ipc net)
set(ORVO_ENGINE_ORDER units chain effects capture players streaming)
set(ORVO_APP_ORDER settings core media radio devices presets effects effectspanels volume music director
    controls mainwindow alerts remote effectsui eqpanels volumeviews devicespanels settingspanels statusmenu volumepanel musicviews
    browser search accounts updates login program)

# The product folders at the top of the tree; bench/ and fuzz/ sit above them all, like a test of the whole product.
set(ORVO_PRODUCT_TOPS platform frameworks engine driver plugins app player helper)

# orvo_ordered_folders(<out> <prefix> <name> <order>...)
#
# <prefix>/<each folder of <order> up to and including <name>>, or nothing when <name> has no place in <order>.
function(orvo_ordered_folders out prefix name)
    set(folders)
    if(name IN_LIST ARGN)
        foreach(lower IN LISTS ARGN)
            list(APPEND folders ${prefix}/${lower})
            if(lower STREQUAL name)
                break()
            endif()
        endforeach()
    endif()
    set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# orvo_visible_folders(<out> <folder>)
#
# The folders (relative to the repository root) whose headers code in <folder> may include. A folder of an ordered
# layer that has no place in its order, or a folder outside every layer, stops the configuration: it would otherwise
# see more than its place allows.
function(orvo_visible_folders out folder)
    string(REGEX MATCH "^[^/]+" top "${folder}")
    set(visible)
    if(top STREQUAL "platform")
        string(REGEX REPLACE "^platform/?" "" layer "${folder}")
        orvo_ordered_folders(visible platform "${layer}" ${ORVO_PLATFORM_ORDER})
    elseif(top STREQUAL "frameworks")
        set(visible platform frameworks)
    elseif(top STREQUAL "engine")
        string(REGEX REPLACE "^engine/?([^/]*).*" "\\1" part "${folder}")
        orvo_ordered_folders(lower engine "${part}" ${ORVO_ENGINE_ORDER})
        if(lower)
            set(visible platform frameworks ${lower})
        endif()
    elseif(top STREQUAL "driver")
        # The driver's test support serves the engine's and app's tests, so it may use the platform only.
        if(folder MATCHES "^driver/testsupport")
            set(visible platform driver/testsupport)
        else()
            set(visible platform frameworks driver)
        endif()
    elseif(top STREQUAL "plugins")
        set(visible platform frameworks engine plugins)
    elseif(folder STREQUAL "app")
        # The program's entry sits above every app folder.
        set(visible platform frameworks engine app)
    elseif(top STREQUAL "app")
        string(REGEX REPLACE "^app/([^/]*).*" "\\1" subsystem "${folder}")
        orvo_ordered_folders(lower app "${subsystem}" ${ORVO_APP_ORDER})
        if(lower)
            set(visible platform frameworks engine ${lower})
        endif()
    elseif(top STREQUAL "player" OR top STREQUAL "helper")
        # The helper programs stand on the engine, never on the main program's folders or the driver.
        set(visible platform frameworks engine ${top})
    elseif(top STREQUAL "bench" OR top STREQUAL "fuzz")
        set(visible ${ORVO_PRODUCT_TOPS})
    endif()
    if(NOT visible)
        message(FATAL_ERROR "${folder} has no place in the layering: give it one in cmake/Orvo.cmake "
            "(ORVO_PLATFORM_ORDER, ORVO_ENGINE_ORDER, ORVO_APP_ORDER or orvo_visible_folders) as "
            "docs/ARCHITECTURE.md says")
    endif()
    set(${out} "${visible}" PARENT_SCOPE)
endfunction()

# orvo_include_root(<target> <scope> <folder>)
#
# Puts on <target>'s include path a folder of the build tree that mirrors the repository but holds only what code in
# <folder> may include (symbolic links into the sources), so that an include of a higher layer fails to compile.
# Includes stay written from the repository root ("platform/foundation/Value.h"). Folders that do not exist yet are
# linked all the same and appear once they do. Each configuration makes a root afresh the first time it is asked
# for, so a link left by an older rule (a whole layer where now only its lower folders may be seen) goes away.
function(orvo_include_root target scope folder)
    orvo_visible_folders(visible "${folder}")
    string(REPLACE "/" "_" root_name "${folder}")
    set(root ${CMAKE_BINARY_DIR}/include/${root_name})
    get_property(made GLOBAL PROPERTY ORVO_INCLUDE_ROOTS)
    if(NOT root_name IN_LIST made)
        set_property(GLOBAL APPEND PROPERTY ORVO_INCLUDE_ROOTS ${root_name})
        file(REMOVE_RECURSE ${root})
        foreach(entry IN LISTS visible)
            get_filename_component(parent ${root}/${entry} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${entry} ${root}/${entry} SYMBOLIC)
        endforeach()
    endif()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# orvo_layering_probe(<target> <folder> <kind>)
#
# Writes the whole include path <target> compiles with (its own root and those it gets from what it links) to
# layering/<folder>/<kind>.includes in the build tree, where the layering test plants includes into the compiler.
function(orvo_layering_probe target folder kind)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering/${folder}/${kind}.includes
        CONTENT "$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,\n>\n")
endfunction()

# The folder of the current CMakeLists.txt relative to the repository root.
function(orvo_current_folder out)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# orvo_testsupport_library(<name> [SOURCES <files>...] [DEPS <targets>...] [FOLDER <folder>])
#
# A static library of test doubles and fixtures that other folders' tests link instead of compiling its sources.
# It may include what its FOLDER may (by default the current one). A testsupport folder of headers alone becomes an
# interface library.
function(orvo_testsupport_library name)
    cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS" ${ARGN})
    if(ARG_FOLDER)
        set(folder ${ARG_FOLDER})
    else()
        orvo_current_folder(folder)
    endif()
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        orvo_include_root(${name} PUBLIC "${folder}")
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} GTest::gmock GTest::gtest)
    else()
        add_library(${name} INTERFACE)
        orvo_include_root(${name} INTERFACE "${folder}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPS} GTest::gmock GTest::gtest)
    endif()
endfunction()

# orvo_test_executable(<name> SOURCES <files>... LIBRARIES <targets>... [LIVE_TESTS <gtest patterns>...])
#
# One GoogleTest program registered with CTest. Each test carries one label that says how it may run: `unit` (many at
# once), `live` (starts the built program, a private sound server, a display or a bus, streams sound in real time:
# a few at a time) or `serial` (set afterwards for a test that must run alone). Every *EndToEnd* test is live; a
# folder names its other live tests with LIVE_TESTS, in GoogleTest's pattern syntax. Discovery runs after each build
# (PRE_TEST discovery in CMake 3.25 breaks on re-configure). Disabled tests are helpers that other tests start as child
# processes, not tests of their own. A live test on a loaded machine's start can take most of two minutes by itself,
# so those have five.
function(orvo_test_executable name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES;LIVE_TESTS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
    # The sanitizers make every program several times slower, so their runs get three times the limits.
    set(unit_timeout 120)
    set(live_timeout 300)
    if(ORVO_SANITIZE)
        set(unit_timeout 360)
        set(live_timeout 900)
    endif()
    set(live "*EndToEnd*")
    foreach(pattern IN LISTS ARG_LIVE_TESTS)
        string(APPEND live ":${pattern}")
    endforeach()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-*DISABLED_*:${live}"
        PROPERTIES TIMEOUT ${unit_timeout} LABELS unit ENVIRONMENT "ORVO_TEST=1")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${live}-*DISABLED_*"
        PROPERTIES TIMEOUT ${live_timeout} LABELS live ENVIRONMENT "ORVO_TEST=1")
endfunction()

# orvo_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...] [TEST_DEPS <targets>...]
#              [TESTSUPPORT_DEPS <targets>...] [LIVE_TESTS <gtest patterns>...])
#
# One library per folder: every .cpp of the folder goes into the library except *_test.cpp, which go into one
# GoogleTest program <name>_tests registered with CTest, and the sources of any testsupport/ folder, which become the
# static library <name>_testsupport (linked with <name> and TESTSUPPORT_DEPS) that the folder's own tests and other
# folders' tests link. Sources are globbed so that adding a file needs no edit here; CONFIGURE_DEPENDS makes the
# build notice new files. The include path shows only the layers the folder may use.
function(orvo_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;TESTSUPPORT_DEPS;LIVE_TESTS" ${ARGN})
    orvo_current_folder(folder)
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE testsupport_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(FILTER testsupport_headers INCLUDE REGEX "/testsupport/")
    set(lib_sources)
    set(test_sources)
    set(testsupport_sources)
    foreach(src IN LISTS all_sources)
        # A lazy-load probe is always a program of its own (its folder builds it), never test support.
        if(src MATCHES "/testsupport/LazyLoadProbe\\.cpp$")
            continue()
        elseif(src MATCHES "/testsupport/")
            list(APPEND testsupport_sources ${src})
        elseif(src MATCHES "_test\\.cpp$")
            list(APPEND test_sources ${src})
        else()
            list(APPEND lib_sources ${src})
        endif()
    endforeach()
    add_library(${name} STATIC ${lib_sources})
    set_property(GLOBAL APPEND PROPERTY ORVO_LIBRARIES ${name})
    orvo_include_root(${name} PUBLIC "${folder}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    orvo_layering_probe(${name} "${folder}" library)
    set(own_testsupport)
    if(testsupport_sources OR testsupport_headers)
        orvo_testsupport_library(${name}_testsupport SOURCES ${testsupport_sources} DEPS ${name} ${ARG_TESTSUPPORT_DEPS})
        set(own_testsupport ${name}_testsupport)
    endif()
    if(test_sources)
        orvo_test_executable(${name}_tests SOURCES ${test_sources}
            LIBRARIES ${name} ${own_testsupport} ${ARG_TEST_DEPS} LIVE_TESTS ${ARG_LIVE_TESTS})
        orvo_layering_probe(${name}_tests "${folder}" tests)
    endif()
endfunction()

# Sanitizer builds (ORVO_SANITIZE): every program carries the sanitizers' options and the leak suppressions of
# cmake/sanitizers/lsan.supp built in, so that child programs that tests start with a stripped environment (the built
# program, the test program again as a helper) report as the tests themselves do. UBSan stops at its first finding, so
# a test that meets undefined behaviour fails.
if(ORVO_SANITIZE)
    # GCC 12 under the sanitizers' instrumentation finds "maybe uninitialized" members inside libstdc++'s own <regex>
    # (std::function in its automaton), in every file that builds a std::regex. The ordinary build keeps the warning
    # an error, and holds our own code to it there; here it stays a warning.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-error=maybe-uninitialized)
    endif()
    # ASan reads its own suppressions (errors inside other projects' libraries) from a file only, so the programs name
    # the one in the source tree. GCC 12's leak checker misreads this glibc's dynamic TLS blocks of a thread that ran a
    # loaded plug-in's code and crashes at exit ("Tracer caught signal 11"); untracked, those blocks are ordinary heap
    # that the thread's own TLS still reaches, so leak checking loses nothing.
    set(ORVO_ASAN_OPTIONS
        "detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0:suppressions=${CMAKE_CURRENT_LIST_DIR}/sanitizers/asan.supp")
    set(ORVO_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
    file(READ ${CMAKE_CURRENT_LIST_DIR}/sanitizers/lsan.supp ORVO_LSAN_SUPPRESSIONS)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sanitizers/lsan.supp)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/sanitizers/SanitizerDefaults.cpp.in
        ${CMAKE_BINARY_DIR}/sanitizers/SanitizerDefaults.cpp @ONLY)
    add_library(orvo_sanitizer_defaults OBJECT ${CMAKE_BINARY_DIR}/sanitizers/SanitizerDefaults.cpp)

    # Runs once every folder has made its targets: each program, wherever its folder made it, links the defaults.
    function(orvo_link_sanitizer_defaults directory)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES orvo_sanitizer_defaults)
            endif()
        endforeach()
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        foreach(subdirectory IN LISTS subdirectories)
            orvo_link_sanitizer_defaults(${subdirectory})
        endforeach()
    endfunction()
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL orvo_link_sanitizer_defaults ${CMAKE_SOURCE_DIR})
endif()
