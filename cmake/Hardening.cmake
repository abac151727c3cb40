# Hardens the optimised builds (Release, RelWithDebInfo, MinSizeRel) as
# Debian builds its packages: the hardening flags `dpkg-buildflags` gives with
# every hardening feature on (fortified string and memory functions, stack
# protector, format checks, read-only relocations bound at start) and
# position-independent executables.
#
#   -DLP_HARDEN=OFF       builds without them
#
# Debug builds are left alone (fortify needs the optimiser, and warns without
# it), and so are sanitizer builds (LP_SANITIZE), whose run-time checks cover
# the same ground and clash with the fortified functions; so are the fuzzing
# and the browser builds (WebAssembly has no stack-protector runtime). The flags come from
# dpkg-buildflags when it is installed, so a packager's DEB_*FLAGS_APPEND and
# the distribution's newer defaults apply; elsewhere, and for any feature it
# leaves out, a fixed equivalent is used.
option(LP_HARDEN "Harden optimised builds as Debian packages are" ON)

set(LP_HARDENED_CONFIGS Release RelWithDebInfo MinSizeRel)
get_property(lp_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
set(LP_HARDENED OFF)  # on: this build's binaries are hardened (the checks below test them)
if(LP_HARDEN AND NOT LP_SANITIZE AND NOT LP_FUZZ AND NOT LP_WEB AND NOT EMSCRIPTEN AND (lp_multi_config OR CMAKE_BUILD_TYPE IN_LIST LP_HARDENED_CONFIGS))
  set(LP_HARDENED ON)
endif()

if(LP_HARDENED)
  # What dpkg-buildflags says that is hardening, not optimisation, debug
  # information or reproducibility (the build type and the packager set those).
  set(lp_harden_pattern
      "^(-D_FORTIFY_SOURCE=.*|-U_FORTIFY_SOURCE|-fstack-protector.*|-fstack-clash-protection|-fcf-protection.*|-mbranch-protection=.*|-Wformat.*|-Werror=format-security|-Wl,-z,.*)$")
  find_program(LP_DPKG_BUILDFLAGS dpkg-buildflags)
  set(lp_harden_compile)
  set(lp_harden_link)
  set(lp_harden_from)
  if(LP_DPKG_BUILDFLAGS)
    set(lp_harden_from "dpkg-buildflags")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${LP_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(WARNING "dpkg-buildflags --get ${kind} failed (${rc}); using the built-in hardening flags")
        set(lp_harden_compile)
        set(lp_harden_link)
        set(lp_harden_from)
        break()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag ${flags})
        if(flag MATCHES "${lp_harden_pattern}")
          if(kind STREQUAL LDFLAGS)
            list(APPEND lp_harden_link ${flag})
          else()
            list(APPEND lp_harden_compile ${flag})
          endif()
        endif()
      endforeach()
    endforeach()
  endif()
  if(NOT lp_harden_from)
    set(lp_harden_compile -Wformat -Werror=format-security)  # the rest is filled in below
    set(lp_harden_from "built-in list")
  endif()
  # Some vendors leave a feature to their compiler's defaults and say nothing
  # of it: ask for each one plainly then (-U first, so a compiler that
  # defines _FORTIFY_SOURCE itself does not warn).
  if(NOT lp_harden_compile MATCHES "-D_FORTIFY_SOURCE")
    list(APPEND lp_harden_compile -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  endif()
  if(NOT lp_harden_compile MATCHES "-fstack-protector")
    list(APPEND lp_harden_compile -fstack-protector-strong)
  endif()
  foreach(z relro now)
    if(NOT lp_harden_link MATCHES "-Wl,-z,${z}")
      list(APPEND lp_harden_link -Wl,-z,${z})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES lp_harden_compile)
  list(REMOVE_DUPLICATES lp_harden_link)

  string(REPLACE ";" "," lp_configs "${LP_HARDENED_CONFIGS}")
  foreach(flag ${lp_harden_compile})
    add_compile_options("$<$<CONFIG:${lp_configs}>:${flag}>")
  endforeach()
  foreach(flag ${lp_harden_link})
    add_link_options("$<$<CONFIG:${lp_configs}>:${flag}>")
  endforeach()

  # Position-independent code everywhere, and executables linked as PIE.
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  string(REPLACE ";" " " lp_harden_text "${lp_harden_compile};${lp_harden_link}")
  message(STATUS "Hardened ${CMAKE_BUILD_TYPE} build (${lp_harden_from}): ${lp_harden_text} PIE")
else()
  message(STATUS "Not hardened: ${CMAKE_BUILD_TYPE} build, LP_HARDEN=${LP_HARDEN}, LP_SANITIZE=${LP_SANITIZE}")
endif()
