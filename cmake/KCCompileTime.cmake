# What keeps the build short: precompiled headers for everything, and test code compiled for a
# quick build.
#
# Every file parses much the same Qt (and, in the tests, GoogleTest) headers; one precompiled
# header per kind of code parses them once per build.
#
# GCC takes a precompiled header only when every macro it was made with is defined the same way
# where it is used, and says so otherwise (-Winvalid-pch, an error with KC_WERROR, never a silent
# slow-down). So each header is made by a target of its own that links only what every user of it
# links, and holds nothing that depends on a macro its users define differently: the QtTest
# headers look at the Qt modules a target links and at the folder it is in, so they stay out.

set(kc_precompiled_qt
    <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QMap> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QVariant>
    <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>)

# Test code is every target that links GoogleTest. It is not what ships, so it is compiled for a
# quick build: optimising it (or keeping full debug information) doubles the build and finds
# nothing more; line tables are enough for a backtrace. A Debug build does not optimise it at all.
set(kc_test_compile_options $<$<NOT:$<CONFIG:Debug>>:-Og> -g1)

# kc_add_precompiled_header(NAME headers... LIBRARIES libraries...)
function(kc_add_precompiled_header name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The target that makes the precompiled header ${name}.\n")
    add_library(${name} OBJECT ${source})
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

kc_add_precompiled_header(kc_pch_qt HEADERS ${kc_precompiled_qt} LIBRARIES Qt6::Core)
if(KC_BUILD_TESTS)
    kc_add_precompiled_header(kc_pch_tests
        HEADERS ${kc_precompiled_qt} <gtest/gtest.h> <gmock/gmock.h>
        LIBRARIES Qt6::Core GTest::gtest GTest::gmock)
    target_compile_options(kc_pch_tests PRIVATE ${kc_test_compile_options})
endif()

# Whether a target links the library, directly or through the libraries it links.
function(kc_links_library target library result)
    set(found OFF)
    set(seen)
    set(pending ${target})
    list(LENGTH pending left)
    while(left GREATER 0 AND NOT found)
        list(POP_FRONT pending current)
        list(LENGTH pending left)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        set(linked)
        foreach(property ALIASED_TARGET LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(value ${current} ${property})
            if(value)
                list(APPEND linked ${value})
            endif()
        endforeach()
        if(library IN_LIST linked)
            set(found ON)
        endif()
        list(APPEND pending ${linked})
        list(LENGTH pending left)
    endwhile()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the folder and the folders under it its precompiled header and, to
# test code, the test code's options.
function(kc_configure_compilation folder)
    get_directory_property(targets DIRECTORY ${folder} BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY)$"
           OR target MATCHES "^kc_pch_")
            continue()
        endif()
        kc_links_library(${target} GTest::gtest is_test_code)
        kc_links_library(${target} Qt6::Core uses_qt)
        if(is_test_code)
            target_compile_options(${target} PRIVATE ${kc_test_compile_options})
            target_precompile_headers(${target} REUSE_FROM kc_pch_tests)
        elseif(uses_qt)
            target_precompile_headers(${target} REUSE_FROM kc_pch_qt)
        endif()
    endforeach()
    get_directory_property(folders DIRECTORY ${folder} SUBDIRECTORIES)
    foreach(subfolder IN LISTS folders)
        kc_configure_compilation(${subfolder})
    endforeach()
endfunction()
