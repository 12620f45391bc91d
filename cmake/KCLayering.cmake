# The layers of the source tree, and the rule that keeps every dependency pointing down:
#
#   cli/                   kovractl                        (may use app/, daemon/, common/, platform/)
#   daemon/    app/        the two programs' own code      (never each other, never cli/)
#   common/    platform/   what both programs build on     (never daemon/, app/, cli/)
#
# The build checks the libraries (kc_check_layering, at configure time): a library of a folder
# never links one of a folder it may not use, and as every folder's headers reach a target only
# through the libraries it links, such an include does not compile. The test suite checks the
# includes themselves (tests/check-layering.cmake), which also catches a header that only
# another folder's code compiles. Tests and tools may use every layer.
#
# Also read by tests/check-layering.cmake in script mode, so it defines nothing but the rule and
# the configure-time check.

set(KC_LAYERED_FOLDERS common platform framework daemon app cli launcher)
set(KC_LAYER_FORBIDDEN_common framework daemon app cli)
set(KC_LAYER_FORBIDDEN_platform framework daemon app cli)
# The shared window machinery stands on the bottom layer only; the application builds on it.
set(KC_LAYER_FORBIDDEN_framework daemon app cli)
set(KC_LAYER_FORBIDDEN_daemon framework app cli)
set(KC_LAYER_FORBIDDEN_app daemon cli)
set(KC_LAYER_FORBIDDEN_cli)
# The login item starts the application and knows nothing of it.
set(KC_LAYER_FORBIDDEN_launcher framework daemon app cli)

# The layered folder a path of the source tree lies in, or an empty string.
function(kc_layer_of_path root path result)
    file(RELATIVE_PATH relative ${root} ${path})
    string(REGEX REPLACE "/.*" "" top "${relative}")
    if(top IN_LIST KC_LAYERED_FOLDERS)
        set(${result} ${top} PARENT_SCOPE)
    else()
        set(${result} "" PARENT_SCOPE)
    endif()
endfunction()

# Every library the target links, directly or through other libraries, that is a target of
# this build.
function(kc_linked_targets target result)
    set(seen)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
            get_target_property(linked ${current} ${property})
            if(linked)
                # A private link of a static library shows up as $<LINK_ONLY:name>.
                string(REGEX REPLACE "\\$<LINK_ONLY:([^>]*)>" "\\1" linked "${linked}")
                list(APPEND pending ${linked})
            endif()
        endforeach()
    endwhile()
    list(REMOVE_ITEM seen ${target})
    set(${result} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when a target of a layered folder, in this folder or under it, links
# a library of a folder it may not use.
function(kc_check_layering folder)
    get_directory_property(targets DIRECTORY ${folder} BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(source_dir ${target} SOURCE_DIR)
        kc_layer_of_path(${PROJECT_SOURCE_DIR} ${source_dir} layer)
        if(NOT layer)
            continue()
        endif()
        kc_linked_targets(${target} linked)
        foreach(library IN LISTS linked)
            get_target_property(imported ${library} IMPORTED)
            if(imported)
                continue()
            endif()
            get_target_property(library_dir ${library} SOURCE_DIR)
            kc_layer_of_path(${PROJECT_SOURCE_DIR} ${library_dir} library_layer)
            if(library_layer IN_LIST KC_LAYER_FORBIDDEN_${layer})
                message(FATAL_ERROR "${target} (${layer}/) links ${library} (${library_layer}/): "
                    "${layer}/ never uses ${library_layer}/ (see cmake/KCLayering.cmake)")
            endif()
        endforeach()
    endforeach()
    get_directory_property(folders DIRECTORY ${folder} SUBDIRECTORIES)
    foreach(subfolder IN LISTS folders)
        kc_check_layering(${subfolder})
    endforeach()
endfunction()
