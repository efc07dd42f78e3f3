# Every folder under src/ is one subsystem and one object library; their objects are
# gathered into the static library `ardvane`, which the program and the tests link.
# Sources are picked up by glob, so adding a module to a subsystem needs no CMake edit.
set(ARDVANE_SUBSYSTEM_TARGETS "" CACHE INTERNAL "")

function(ardvane_subsystem name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT _sources)
    return()
  endif()
  set(_target ardvane_${name})
  add_library(${_target} OBJECT ${_sources})
  target_include_directories(${_target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${_target} PUBLIC Eigen3::Eigen PkgConfig::FFTW3)
  target_include_directories(${_target} SYSTEM PUBLIC ${HDF5_INCLUDE_DIRS})
  set(ARDVANE_SUBSYSTEM_TARGETS ${ARDVANE_SUBSYSTEM_TARGETS} ${_target} CACHE INTERNAL "")
endfunction()
