# Run at build time (cmake -P): makes the development server's world files, then the packaged
# minimap pictures of the town and the field. NODE, GENERATE, WORLD_ROOT, MINIMAP_TOOL and OUT are
# given by the build.
execute_process(COMMAND ${NODE} ${GENERATE} ${WORLD_ROOT}
  OUTPUT_VARIABLE world OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the world script failed (${rc})")
endif()
execute_process(COMMAND ${MINIMAP_TOOL} ${world} ${OUT} brightwater forest_edge RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "minimap_tool failed (${rc})")
endif()
