# orvo_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
#
# One library per folder: every .cpp of the folder except *_test.cpp goes into the library, every *_test.cpp into
# one GoogleTest executable <name>_tests registered with CTest. Sources are globbed so that adding a file needs no
# edit here; CONFIGURE_DEPENDS makes the build notice new files.
function(orvo_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
    file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(lib_sources)
    set(test_sources)
    foreach(src IN LISTS all_sources)
        if(src MATCHES "_test\\.cpp$" OR src MATCHES "/testsupport/")
            list(APPEND test_sources ${src})
        else()
            list(APPEND lib_sources ${src})
        endif()
    endforeach()
    add_library(${name} STATIC ${lib_sources})
    set_property(GLOBAL APPEND PROPERTY ORVO_LIBRARIES ${name})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    if(test_sources)
        add_executable(${name}_tests ${test_sources})
        target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gmock GTest::gtest_main)
        # Discovery runs after each build (PRE_TEST discovery in CMake 3.25 breaks on re-configure). Disabled tests
        # are helpers that other tests start as child processes, not tests of their own.
        gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-*DISABLED_*"
            PROPERTIES TIMEOUT 120 ENVIRONMENT "ORVO_TEST=1")
    endif()
endfunction()
