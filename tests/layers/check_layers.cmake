# Checks that every source file under SRC includes only headers of its own layer or of the
# layers it stands on. Run: cmake -DSRC=<src folder> -P check_layers.cmake
# Fails (non-zero exit) naming each include that reaches upward or sideways.
#
# Layers (a file's layer follows from its folder):
#   platform_core  src/platform/*            Core, Sql, FFTW
#   platform_ui    src/platform/ui/*         widgets of our own, dialogs
#   store          src/store/*               gateway, dump, table readers, export
#   engine         src/engine/*              the feature engine: computation only
#   processing     src/processing/*, src/<module>/* (a module's computation)
#   windows        src/<module>/ui/*         every window
#   app            src/app/*, src/main.cpp   start-up and launcher
#
# A window folder of a lower layer (src/engine/ui, src/store/ui) stands on that layer alone: it
# includes what its layer may, the platform's widgets and its own folder's windows, never a
# layer above its own module.
cmake_minimum_required(VERSION 3.25)
if(NOT SRC)
  message(FATAL_ERROR "SRC is not set")
endif()

function(layer_of path out)
  if(path MATCHES "^platform/ui/")
    set(${out} platform_ui PARENT_SCOPE)
  elseif(path MATCHES "^platform/")
    set(${out} platform_core PARENT_SCOPE)
  elseif(path MATCHES "^app/" OR path STREQUAL "main.cpp")
    set(${out} app PARENT_SCOPE)
  elseif(path MATCHES "^[a-z_]+/ui/")
    set(${out} windows PARENT_SCOPE)
  elseif(path MATCHES "^store/")
    set(${out} store PARENT_SCOPE)
  elseif(path MATCHES "^engine/")
    set(${out} engine PARENT_SCOPE)
  elseif(path MATCHES "^[a-z_]+/[^/]+$")
    set(${out} processing PARENT_SCOPE)
  else()
    set(${out} unknown PARENT_SCOPE)
  endif()
endfunction()

# What each layer may include.
set(allowed_platform_core platform_core)
set(allowed_platform_ui platform_core platform_ui)
set(allowed_store platform_core store)
set(allowed_engine platform_core engine)
set(allowed_processing platform_core store engine processing)
set(allowed_windows platform_core platform_ui store engine processing windows)
set(allowed_app platform_core platform_ui store engine processing windows app)

# The lower layer a window folder belongs to, or "" for a module whose computation is processing.
function(window_base_of path out)
  if(path MATCHES "^(engine|store)/ui/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.h)
set(faults 0)
foreach(source IN LISTS sources)
  layer_of(${source} layer)
  if(layer STREQUAL "unknown")
    message(SEND_ERROR "${source}: lies in no layer (place it in a layer's folder)")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${SRC}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
    if(NOT EXISTS ${SRC}/${header})
      continue()  # not one of ours (or relative to the including file's folder)
    endif()
    layer_of(${header} header_layer)
    window_base_of(${source} base)
    if(base)
      # Windows over a lower layer: that layer's own uses, the platform's widgets, its own folder.
      set(allowed ${allowed_${base}} platform_ui)
      string(FIND "${header}" "${base}/ui/" own_folder)
      if(own_folder EQUAL 0)
        list(APPEND allowed windows)
      endif()
      set(shown "windows over ${base}")
    else()
      set(allowed ${allowed_${layer}})
      set(shown ${layer})
    endif()
    if(NOT header_layer IN_LIST allowed)
      message(SEND_ERROR "${source} (${shown}) includes ${header} (${header_layer})")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layers")
endif()
list(LENGTH sources checked)
message(STATUS "every include keeps the layers (${checked} files)")
