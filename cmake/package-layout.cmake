# Run by CPack on the staged files, before it makes a package.
# The .deb: man pages and the changelog compressed as Debian keeps them.
# The zip: programs at the top, no man pages, the Windows README as
# README.txt and the licence as LICENSE.txt, the example board under
# examples\board and the nightly job in examples\nightly.cmd; its text
# files with CR LF line ends.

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
  if(EXISTS ${top}/share/venkalo/LICENSE)
    file(RENAME ${top}/share/venkalo/LICENSE ${top}/LICENSE.txt)
  endif()
  file(REMOVE_RECURSE ${top}/share)
  # Text files with CR LF line ends, as Windows keeps them (and as cmd.exe
  # reads a batch file safely).
  configure_file(${CPACK_VENKALO_README} ${top}/README.txt COPYONLY)
  foreach(text ${top}/README.txt ${top}/LICENSE.txt ${top}/examples/nightly.cmd)
    if(EXISTS ${text})
      file(READ ${text} lines)
      string(REPLACE "\r\n" "\n" lines "${lines}")
      string(REPLACE "\n" "\r\n" lines "${lines}")
      file(WRITE ${text} "${lines}")
    endif()
  endforeach()
endif()
