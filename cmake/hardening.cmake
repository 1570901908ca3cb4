# Debian's hardening for a build that does not get it from dpkg-buildflags: each flag is added
# only where the compiler or linker takes it for this target, and only where the flags that the
# builder gave (a packager's, say) do not already hold it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
# -Wformat, without which -Werror=format-security is refused; -Werror, so that a flag that the
# compiler takes with a warning alone (clang's "argument unused during compilation", for a flag
# of another processor's) counts as refused.
set(CMAKE_REQUIRED_FLAGS "-Wformat -Werror")

# Each row: a pattern that finds the flag among the builder's, then the flag.
set(app_compile_hardening
    "-fstack-protector" -fstack-protector-strong
    "-fstack-clash-protection" -fstack-clash-protection
    "-fcf-protection" -fcf-protection                      # x86 only
    "-mbranch-protection" -mbranch-protection=standard     # arm64 only
    "-Wformat( |$)" -Wformat
    "-Werror=format-security" -Werror=format-security)
while(app_compile_hardening)
  list(POP_FRONT app_compile_hardening pattern flag)
  if(NOT CMAKE_CXX_FLAGS MATCHES "${pattern}")
    string(MAKE_C_IDENTIFIER "APP_CXX_TAKES${flag}" accepted)
    check_cxx_compiler_flag(${flag} ${accepted})
    if(${accepted})
      add_compile_options(${flag})
    endif()
  endif()
endwhile()
unset(CMAKE_REQUIRED_FLAGS)

# Fortify works only where the compiler optimizes, as every build type but Debug does.
if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()

set(app_link_hardening "relro" LINKER:-z,relro "-z,now" LINKER:-z,now)
while(app_link_hardening)
  list(POP_FRONT app_link_hardening pattern flag)
  if(NOT CMAKE_EXE_LINKER_FLAGS MATCHES "${pattern}")
    string(MAKE_C_IDENTIFIER "APP_LINKER_TAKES${flag}" accepted)
    check_linker_flag(CXX ${flag} ${accepted})
    if(${accepted})
      add_link_options(${flag})
    endif()
  endif()
endwhile()
