# Run by cpack once the files are staged (CPACK_PRE_BUILD_SCRIPTS), after its own strip: takes
# the .comment section (the compiler's version string, once per object) and the .note section
# out of every ELF file, as Debian's dh_strip does, so that the package carries neither.
file(GLOB_RECURSE zt_staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(zt_file IN LISTS zt_staged)
  if(IS_SYMLINK "${zt_file}")
    continue()
  endif()
  file(READ "${zt_file}" zt_magic LIMIT 4 HEX)
  if(zt_magic STREQUAL "7f454c46")
    execute_process(
      COMMAND "${CPACK_ZT_OBJCOPY}" --remove-section=.comment --remove-section=.note "${zt_file}"
      RESULT_VARIABLE zt_result)
    if(NOT zt_result EQUAL 0)
      message(FATAL_ERROR "${CPACK_ZT_OBJCOPY} failed on ${zt_file}")
    endif()
  endif()
endforeach()
