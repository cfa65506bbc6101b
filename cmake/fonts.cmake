# The embedded fonts, built from Debian's font packages by scripts/build_fonts.py and never committed:
# "Corvane Sans SC" (Simplified Chinese, from fonts-noto-cjk) and the Latin proportional and monospace faces
# (from fonts-dejavu-core), plus the list of characters of the interface's own texts, which the font set bakes
# at start. The characters are collected from the sources' string literals; the fonts are rebuilt only when
# that set changes.
function(corvane_embed_fonts target)
  set(candidates)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_EXECUTABLE)
    list(APPEND candidates ${Python3_EXECUTABLE})
  endif()
  list(APPEND candidates /usr/bin/python3)
  set(python)
  foreach(candidate ${candidates})
    execute_process(COMMAND ${candidate} -c "import fontTools" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(python ${candidate})
      break()
    endif()
  endforeach()
  if(NOT python)
    message(FATAL_ERROR "No Python 3 with fontTools (python3-fonttools) found")
  endif()
  find_file(CORVANE_CJK_TTC NotoSansCJK-Regular.ttc PATHS /usr/share/fonts/opentype/noto REQUIRED)
  find_path(CORVANE_DEJAVU_DIR DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)

  set(script ${PROJECT_SOURCE_DIR}/scripts/build_fonts.py)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/fonts)
  file(MAKE_DIRECTORY ${out})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
  add_custom_command(
    OUTPUT ${out}/interface_chars.stamp
    BYPRODUCTS ${out}/interface_chars.txt
    COMMAND ${python} ${script} collect ${PROJECT_SOURCE_DIR}/src ${out}/interface_chars.txt
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/interface_chars.stamp
    DEPENDS ${script} ${sources}
    COMMENT "Collecting the characters of the interface's texts"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out}/corvane_sans_sc.otf ${out}/corvane_latin.ttf ${out}/corvane_mono.ttf
    COMMAND ${python} ${script} build ${out}/interface_chars.txt ${CORVANE_CJK_TTC} ${CORVANE_DEJAVU_DIR} ${out}
    DEPENDS ${script} ${out}/interface_chars.txt
    COMMENT "Building the embedded fonts"
    VERBATIM)
  target_sources(${target} PRIVATE ${out}/interface_chars.stamp ${out}/corvane_sans_sc.otf)
  corvane_embed(${target} corvane_font_cjk ${out}/corvane_sans_sc.otf)
  corvane_embed(${target} corvane_font_latin ${out}/corvane_latin.ttf)
  corvane_embed(${target} corvane_font_mono ${out}/corvane_mono.ttf)
  corvane_embed(${target} corvane_interface_chars ${out}/interface_chars.txt)
endfunction()
