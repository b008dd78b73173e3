# The layering check: reads every #include of the program's folders and of tools/ and fails when a
# file includes a layer above its own, a JUCE module its layer may not use, or test code.
#   cmake -DSOURCE_DIR=<checkout> -P scripts/check_layers.cmake
# The build runs it as the CTest test Layering.IncludesPointDownward. docs/ARCHITECTURE.md explains
# the layers.
cmake_minimum_required(VERSION 3.22)

# Each layer and the layers its files may include besides their own.
set(LAYERS
    "spectral:"
    "keyboard:"
    "audioinput:"
    "encoder: spectral"
    "engine: spectral keyboard audioinput"
    "ui: engine encoder keyboard spectral audioinput"
    "app: ui engine encoder keyboard spectral audioinput"
    "tools: app ui engine encoder keyboard spectral audioinput")

# The layer of a file: the first pattern its path (from the checkout's root) matches.
set(PLACES
    "^spectral/:spectral"
    "^sources/encoder/:encoder"
    "^keyboard/(FretlessKeyboard|KeyboardSettingsPanel):ui"
    "^keyboard/:keyboard"
    "^core/(AudioFileInput|SndfileAudioFormat|SampleChunks|Mp3AudioFormat|DecodingReader)\\.:audioinput"
    "^(core|modulation|effects|content)/:engine"
    "^(ui|sources)/:ui"
    "^standalone/:app"
    "^tools/:tools")

# The JUCE modules each layer may include; a layer not named may include any. The GUI-free layers
# build and link without the GUI modules; the engine reaches the GUI only through the processor
# (juce_audio_processors).
set(MODULES_spectral juce_core juce_events juce_audio_basics juce_audio_formats)
set(MODULES_keyboard ${MODULES_spectral})
set(MODULES_encoder ${MODULES_spectral})
set(MODULES_audioinput ${MODULES_spectral})
set(MODULES_engine ${MODULES_spectral} juce_audio_processors juce_audio_devices juce_dsp juce_data_structures)

if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()

function(layer_of path out)
    foreach(place IN LISTS PLACES)
        string(REPLACE ":" ";" parts "${place}")
        list(GET parts 0 pattern)
        list(GET parts 1 layer)
        if(path MATCHES "${pattern}")
            set(${out} ${layer} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${out} "" PARENT_SCOPE)
endfunction()

foreach(entry IN LISTS LAYERS)
    string(REGEX MATCH "^([a-z]+):(.*)$" _ "${entry}")
    string(STRIP "${CMAKE_MATCH_2}" below)
    string(REPLACE " " ";" below "${below}")
    set(ALLOWED_${CMAKE_MATCH_1} ${CMAKE_MATCH_1} ${below})
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}"
    ${SOURCE_DIR}/core/*.[ch]* ${SOURCE_DIR}/spectral/*.[ch]* ${SOURCE_DIR}/modulation/*.[ch]*
    ${SOURCE_DIR}/effects/*.[ch]* ${SOURCE_DIR}/content/*.[ch]* ${SOURCE_DIR}/ui/*.[ch]*
    ${SOURCE_DIR}/keyboard/*.[ch]* ${SOURCE_DIR}/sources/*.[ch]* ${SOURCE_DIR}/standalone/*.[ch]*
    ${SOURCE_DIR}/tools/*.[ch]*)
list(FILTER files INCLUDE REGEX "\\.(h|hpp|cpp)$")

set(faults "")
set(checked 0)
foreach(file IN LISTS files)
    layer_of("${file}" layer)
    if(layer STREQUAL "")
        list(APPEND faults "${file}: in no layer (add its folder to the table in scripts/check_layers.cmake)")
        continue()
    endif()
    get_filename_component(folder "${file}" DIRECTORY)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        math(EXPR checked "${checked} + 1")
        if(line MATCHES "<(juce_[a-z_]+)/")
            set(module ${CMAKE_MATCH_1})
            if(DEFINED MODULES_${layer} AND NOT module IN_LIST MODULES_${layer})
                list(APPEND faults "${file}: ${layer} includes the JUCE module ${module}")
            endif()
            continue()
        endif()
        if(NOT line MATCHES "\"([^\"]+)\"")
            continue()
        endif()
        set(included "${CMAKE_MATCH_1}")
        # As the compiler finds it: beside the file, from the root, from tools/ for the tools.
        if(EXISTS "${SOURCE_DIR}/${folder}/${included}")
            file(RELATIVE_PATH target "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/${included}")
        elseif(EXISTS "${SOURCE_DIR}/${included}")
            set(target "${included}")
        elseif(layer STREQUAL "tools" AND EXISTS "${SOURCE_DIR}/tools/${included}")
            set(target "tools/${included}")
        elseif(EXISTS "${SOURCE_DIR}/tests/${included}")
            set(target "tests/${included}")
        else()
            list(APPEND faults "${file}: includes \"${included}\", which is not in the checkout")
            continue()
        endif()
        if(target MATCHES "^tests/")
            list(APPEND faults "${file}: ${layer} includes test code ${target}")
            continue()
        endif()
        layer_of("${target}" target_layer)
        if(NOT target_layer IN_LIST ALLOWED_${layer})
            list(APPEND faults "${file}: ${layer} includes ${target} (${target_layer})")
        endif()
    endforeach()
endforeach()

list(LENGTH files file_count)
if(faults)
    list(LENGTH faults fault_count)
    list(JOIN faults "\n  " report)
    message(FATAL_ERROR "Layering: ${fault_count} include(s) against the layers:\n  ${report}")
endif()
message(STATUS "Layering: ${checked} includes in ${file_count} files point downward")
