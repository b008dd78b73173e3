# The factory content archive "Lumivane Studio.zip" that the program and the plug-in install on
# their first run: the sources encoded from recordings that lumivane_sounds synthesises, the
# presets written from the descriptions in tools/factory/presets, and the loop, encoded to MP3 by
# lame. Each step runs again only when its own inputs change.

find_program(LUMIVANE_LAME lame REQUIRED)

set(LUMIVANE_FACTORY_DIR ${CMAKE_BINARY_DIR}/factory)
set(LUMIVANE_FACTORY_ARCHIVE "${LUMIVANE_FACTORY_DIR}/Lumivane Studio.zip")

# The loop.
set(factory_loop ${LUMIVANE_FACTORY_DIR}/loops/tabla.mp3)
add_custom_command(OUTPUT ${factory_loop}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${LUMIVANE_FACTORY_DIR}/loops
    COMMAND lumivane_sounds loop ${LUMIVANE_FACTORY_DIR}/tabla.wav
    COMMAND ${LUMIVANE_LAME} --quiet --noreplaygain -q 2 -b 192 ${LUMIVANE_FACTORY_DIR}/tabla.wav ${factory_loop}
    COMMAND ${CMAKE_COMMAND} -E remove ${LUMIVANE_FACTORY_DIR}/tabla.wav
    DEPENDS lumivane_sounds
    COMMENT "Synthesising the factory loop and encoding it to MP3"
    VERBATIM)

# The encoded sources.
set(factory_sources_args)
set(factory_sources_depends)
if(TARGET lumivane_encode)
    set(factory_sources_stamp ${LUMIVANE_FACTORY_DIR}/sources.stamp)
    add_custom_command(OUTPUT ${factory_sources_stamp}
        COMMAND lumivane_sounds sources --encoder $<TARGET_FILE:lumivane_encode> --out ${LUMIVANE_FACTORY_DIR}/sources
        COMMAND ${CMAKE_COMMAND} -E touch ${factory_sources_stamp}
        DEPENDS lumivane_sounds lumivane_encode
        COMMENT "Synthesising the factory source recordings and encoding them"
        VERBATIM)
    set(factory_sources_args --sources ${LUMIVANE_FACTORY_DIR}/sources)
    set(factory_sources_depends ${factory_sources_stamp})
else()
    message(STATUS "No lumivane_encode target: the factory archive holds the synthetic sources only")
endif()

# The presets and the archive.
file(GLOB_RECURSE factory_descriptions CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/presets/*.json)
add_custom_command(OUTPUT ${LUMIVANE_FACTORY_ARCHIVE}
    COMMAND lumivane_factory --presets ${CMAKE_CURRENT_LIST_DIR}/presets --out ${LUMIVANE_FACTORY_ARCHIVE}
        --loop ${factory_loop} ${factory_sources_args}
    DEPENDS lumivane_factory ${factory_descriptions} ${factory_loop} ${factory_sources_depends}
    COMMENT "Writing the factory presets and the factory content archive"
    VERBATIM)

# Copies where the installation looks: beside the standalone program, and in the VST3 bundle's
# Contents/Resources.
set(factory_artefacts ${CMAKE_BINARY_DIR}/LumivaneStudio_artefacts/$<CONFIG>)
set(factory_copies
    "${factory_artefacts}/Standalone/Lumivane Studio.zip"
    "${factory_artefacts}/VST3/Lumivane Studio.vst3/Contents/Resources/Lumivane Studio.zip")
set(factory_copy_commands)
foreach(copy IN LISTS factory_copies)
    get_filename_component(folder "${copy}" DIRECTORY)
    list(APPEND factory_copy_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
        COMMAND ${CMAKE_COMMAND} -E copy "${LUMIVANE_FACTORY_ARCHIVE}" "${copy}")
endforeach()
add_custom_command(OUTPUT ${factory_copies}
    ${factory_copy_commands}
    DEPENDS ${LUMIVANE_FACTORY_ARCHIVE}
    VERBATIM)
add_custom_target(lumivane_factory_content ALL DEPENDS ${factory_copies})
add_dependencies(LumivaneStudio_Standalone lumivane_factory_content)
add_dependencies(LumivaneStudio_VST3 lumivane_factory_content)
