# Run by CPack on the staged files, before it makes a package.
# The .deb: man pages and the changelog compressed as Debian keeps them.
# The zip: programs at the top, no man pages, the README as README.txt with
# CR LF line ends, the example board under examples\board.

set(stage ${CPACK_TEMPORARY_DIRECTORY})

if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE compress
       ${stage}/*/share/man/*.1 ${stage}/*/share/doc/venkalo/changelog)
  foreach(file ${compress})
    # -n: no name or time stamp inside, so equal sources give equal packages.
    execute_process(COMMAND gzip -n -9 -f ${file} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot compress ${file}")
    endif()
  endforeach()
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  # The staging directory is the zip's top directory.
  set(top ${stage})
  file(GLOB programs ${top}/bin/*.exe)
  foreach(program ${programs})
    get_filename_component(name ${program} NAME)
    file(RENAME ${program} ${top}/${name})
  endforeach()
  file(REMOVE_RECURSE ${top}/bin ${top}/share/man)
  if(EXISTS ${top}/share/venkalo/examples)
    file(RENAME ${top}/share/venkalo/examples ${top}/examples)
  endif()
  file(REMOVE_RECURSE ${top}/share)
  file(READ ${CPACK_VENKALO_README} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${top}/README.txt "${text}")
endif()
