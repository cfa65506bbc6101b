# Build-time embedding of binary assets (shaders, the icon, the font): each file becomes a read-only byte
# array in the program through the assembler's .incbin, so even a multi-megabyte font costs no compile time.
#
# corvane_embed(TARGET SYMBOL FILE) adds to TARGET an object that defines
#   extern "C" const unsigned char SYMBOL[];        the bytes, followed by one NUL
#   extern "C" const unsigned long long SYMBOL_size; the byte count without the NUL
# and rebuilds it when FILE changes. Declare both in the C++ that uses them (see src/embedded.h).
enable_language(ASM)
function(corvane_embed target symbol file)
  get_filename_component(absolute ${file} ABSOLUTE)
  set(asm ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.S)
  file(CONFIGURE OUTPUT ${asm} CONTENT "\
    .section .rodata
    .global ${symbol}
    .global ${symbol}_size
    .balign 16
${symbol}:
    .incbin \"${absolute}\"
${symbol}_end:
    .byte 0
    .balign 8
${symbol}_size:
    .quad ${symbol}_end - ${symbol}
    .section .note.GNU-stack,\"\",@progbits
")
  target_sources(${target} PRIVATE ${asm})
  set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${absolute})
endfunction()
