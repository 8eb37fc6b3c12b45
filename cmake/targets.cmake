# brisvane_library(<name> SOURCES <files> USES <targets>)
# One folder of the plug-in, as the static library brisvane_<name>.
function(brisvane_library name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;USES")
    add_library(brisvane_${name} STATIC ${ARG_SOURCES})
    target_include_directories(brisvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(brisvane_${name} PUBLIC ${ARG_USES})
endfunction()

# brisvane_module(<name> SOURCES <files> USES <targets>)
# A module <name>.so that is loaded at run time from the program's folder.
function(brisvane_module name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;USES")
    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX "" AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${ARG_USES})
    if(NOT BRISVANE_SANITIZERS) # a sanitizer's run-time library may be linked into the program only
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
    add_dependencies(brisvane_modules ${name})
    install(TARGETS ${name} LIBRARY DESTINATION bin)
endfunction()

add_custom_target(brisvane_modules)
