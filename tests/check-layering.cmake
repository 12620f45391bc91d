# Reads every #include of the layered folders and fails when one reaches a folder the includer's
# layer may not use (the rule is in cmake/KCLayering.cmake). The build's link check sees only the
# libraries; this sees the files, headers included by another folder's code among them.
#
#   cmake -DKC_SOURCE_DIR=<source tree> -P check-layering.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT KC_SOURCE_DIR)
    message(FATAL_ERROR "Usage: cmake -DKC_SOURCE_DIR=<source tree> -P check-layering.cmake")
endif()
include(${KC_SOURCE_DIR}/cmake/KCLayering.cmake)

set(patterns)
foreach(folder IN LISTS KC_LAYERED_FOLDERS)
    list(APPEND patterns ${KC_SOURCE_DIR}/${folder}/*.h ${KC_SOURCE_DIR}/${folder}/*.cpp
        ${KC_SOURCE_DIR}/${folder}/*.h.in)
endforeach()
file(GLOB_RECURSE sources LIST_DIRECTORIES false ${patterns})
list(LENGTH sources source_count)
if(source_count EQUAL 0)
    message(FATAL_ERROR "No sources found under ${KC_SOURCE_DIR}")
endif()

# Where each file name lives: includes name files without their folder.
foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    kc_layer_of_path(${KC_SOURCE_DIR} ${source} layer)
    list(APPEND "layers_of_${name}" ${layer})
endforeach()

set(violations)
set(include_count 0)
foreach(source IN LISTS sources)
    kc_layer_of_path(${KC_SOURCE_DIR} ${source} layer)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" included "${line}")
        math(EXPR include_count "${include_count} + 1")
        # A path with a folder in it is looked up beside the includer and from the top of the
        # tree; a bare name wherever a file of that name lives.
        set(included_layers)
        get_filename_component(source_dir ${source} DIRECTORY)
        foreach(base ${source_dir} ${KC_SOURCE_DIR})
            if(included MATCHES "/" AND EXISTS ${base}/${included})
                get_filename_component(resolved ${base}/${included} ABSOLUTE)
                kc_layer_of_path(${KC_SOURCE_DIR} ${resolved} resolved_layer)
                list(APPEND included_layers ${resolved_layer})
            endif()
        endforeach()
        # A name that is also in the includer's own layer is taken to be that file.
        get_filename_component(included_name ${included} NAME)
        if(NOT layer IN_LIST layers_of_${included_name})
            list(APPEND included_layers ${layers_of_${included_name}})
        endif()
        foreach(included_layer IN LISTS included_layers)
            if(included_layer IN_LIST KC_LAYER_FORBIDDEN_${layer})
                file(RELATIVE_PATH relative ${KC_SOURCE_DIR} ${source})
                list(APPEND violations "${relative} includes ${included} from ${included_layer}/")
                break()
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " listed)
    message(FATAL_ERROR "Includes against the layering (cmake/KCLayering.cmake):\n  ${listed}")
endif()
message(STATUS "${source_count} files, ${include_count} includes: every include points down")
