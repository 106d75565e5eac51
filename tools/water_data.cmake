# Run at build time (cmake -P): makes the development server's world files, then the packaged
# water data from its maps. NODE, GENERATE, WORLD_ROOT, WATER_TOOL and OUT are given by the build.
execute_process(COMMAND ${NODE} ${GENERATE} ${WORLD_ROOT}
  OUTPUT_VARIABLE world OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the world script failed (${rc})")
endif()
execute_process(COMMAND ${WATER_TOOL} ${world} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "water_tool failed (${rc})")
endif()
