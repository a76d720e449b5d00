# Hardening for optimised builds, the flags Debian builds its packages with: fortified libc
# calls, stack protector, read-only relocations bound at start, position-independent
# executable. Sanitizer builds go without: they instrument the same things their own way.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT ORVANDEL_SANITIZE)
  set(optimised "$<NOT:$<CONFIG:Debug>>")
  # Some compilers predefine _FORTIFY_SOURCE; undefining it first avoids a redefinition warning.
  add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                      -fstack-protector-strong)
  add_link_options("$<${optimised}:LINKER:-z,relro,-z,now>")
endif()
