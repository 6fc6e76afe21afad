# The Windows programs' resources: a version resource (product, file version,
# description) and the manifest packaging/windows/venkalo.manifest (UTF-8 as
# the ANSI code page, long paths). Does nothing on other systems.
#
#   venkalo_windows_resources(TARGET "description")

if(WIN32)
  enable_language(RC)
endif()

set(VENKALO_RC_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging/windows)

function(venkalo_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(VENKALO_RC_NAME ${target})
  set(VENKALO_RC_DESCRIPTION ${description})
  set(VENKALO_RC_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
  set(VENKALO_RC_VERSION_COMMAS ${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0)
  get_filename_component(VENKALO_RC_MANIFEST ${VENKALO_RC_DIR}/venkalo.manifest ABSOLUTE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${VENKALO_RC_DIR}/program.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # A change of the manifest makes the resource again.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${VENKALO_RC_MANIFEST})
endfunction()
