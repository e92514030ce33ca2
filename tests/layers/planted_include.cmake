# Proves that the layer check catches what it is for: it copies the sources to a scratch
# folder, plants an include of a higher layer in files of the lower layers, and expects the
# check to refuse the copy while it passes the sources as they are.
# Run: cmake -DSRC=<src folder> -DSCRATCH=<scratch folder> -DCHECK=<check_layers.cmake> -P ...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SRC}/ DESTINATION ${SCRATCH})

function(expect_check folder want_failure what)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${folder} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(want_failure AND rc EQUAL 0)
    message(FATAL_ERROR "the layer check passed ${what}")
  elseif(NOT want_failure AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the layer check refused ${what}:\n${err}")
  endif()
  set(check_output "${err}" PARENT_SCOPE)
endfunction()

expect_check(${SCRATCH} FALSE "an untouched copy of the sources")

# The engine reaching up into the processing layer, and the store into the engine; the
# engine's windows reaching up into the processing layer or into another module's windows.
foreach(plant "engine/feature_calc.cpp|processing/run_filer.h"
              "store/dataform.cpp|engine/feature_calc.h"
              "engine/ui/image_control.cpp|processing/option.h"
              "engine/ui/image_control.cpp|processing/ui/optionswindow.h"
              "platform/paths.cpp|platform/ui/builders.h")
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 victim)
  list(GET parts 1 header)
  file(READ ${SCRATCH}/${victim} original)
  file(WRITE ${SCRATCH}/${victim} "#include \"${header}\"\n${original}")
  expect_check(${SCRATCH} TRUE "${victim} including ${header}")
  string(REGEX REPLACE "[ \t\n]+" " " flat "${check_output}")  # long messages are wrapped
  if(NOT flat MATCHES "${victim} [^:]*includes ${header}")
    message(FATAL_ERROR "the layer check did not name ${victim} including ${header}:\n${check_output}")
  endif()
  file(WRITE ${SCRATCH}/${victim} "${original}")
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
