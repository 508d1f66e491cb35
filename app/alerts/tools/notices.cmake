# The notices gallery: a program of its own that writes a PNG of every notice and of the permission window.
# Included from app/alerts/CMakeLists.txt after the library is defined.
if(TARGET orvo_app_alerts)
    get_target_property(notices_library_sources orvo_app_alerts SOURCES)
    list(FILTER notices_library_sources EXCLUDE REGEX "/tools/")
    set_target_properties(orvo_app_alerts PROPERTIES SOURCES "${notices_library_sources}")

    add_executable(orvo_notices_gallery ${CMAKE_CURRENT_LIST_DIR}/NoticesGallery.cpp)
    target_compile_definitions(orvo_notices_gallery PRIVATE ORVO_NOTICES_GALLERY=1)
    target_link_libraries(orvo_notices_gallery PRIVATE orvo_app_alerts)
    orvo_include_root(orvo_notices_gallery PRIVATE app/alerts)
    set_target_properties(orvo_notices_gallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()

# The notices' snapshot test compares with the references kept beside the sources.
if(TARGET orvo_app_alerts_tests)
    target_compile_definitions(orvo_app_alerts_tests
        PRIVATE ORVO_NOTICES_SNAPSHOTS="${CMAKE_CURRENT_LIST_DIR}/../testdata/notices")
    if(TARGET orvo_notices_gallery)
        add_dependencies(orvo_app_alerts_tests orvo_notices_gallery)
        target_compile_definitions(orvo_app_alerts_tests
            PRIVATE ORVO_NOTICES_GALLERY_PROGRAM="$<TARGET_FILE:orvo_notices_gallery>")
    endif()
endif()
