# Copies the packaged fonts the client uses into ${build}/fonts, next to the executable, from where
# the system's font packages install them. No font file is kept in the repository. The names and
# sources here are kept in step with engine/text/font_files.cpp, which falls back to the same
# system paths at run time when a copy is missing.
set(NADREL_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)

# name;candidate source;candidate source...
set(_nadrel_fonts
  "Inter.ttf|/usr/share/fonts/truetype/inter-vf/Inter.var.ttf|/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"
  "Display.ttf|/usr/share/fonts/truetype/inter-vf/InterDisplay.var.ttf|/usr/share/fonts/truetype/inter-vf/InterDisplay-roman.var.ttf"
  "Mono.ttf|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
  "MonoBold.ttf|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"
)

set(_nadrel_font_outputs)
foreach(entry IN LISTS _nadrel_fonts)
  string(REPLACE "|" ";" parts "${entry}")
  list(POP_FRONT parts name)
  set(source "")
  foreach(candidate IN LISTS parts)
    if(NOT source AND EXISTS "${candidate}")
      set(source "${candidate}")
    endif()
  endforeach()
  if(NOT source)
    message(WARNING "font ${name}: none of ${parts} is installed; the client will look for it at run time")
    continue()
  endif()
  add_custom_command(
    OUTPUT ${NADREL_FONT_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${NADREL_FONT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${NADREL_FONT_DIR}/${name}
    DEPENDS ${source}
    COMMENT "Copying font ${name}"
    VERBATIM)
  list(APPEND _nadrel_font_outputs ${NADREL_FONT_DIR}/${name})
endforeach()

add_custom_target(nadrel_fonts ALL DEPENDS ${_nadrel_font_outputs})
if(TARGET nadrel)
  add_dependencies(nadrel nadrel_fonts)
endif()
