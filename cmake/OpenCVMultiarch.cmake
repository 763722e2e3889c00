# OpenCV of a cross build, from the target's multiarch library folder. The target's
# OpenCV development packages may be only partly installable beside the PC's, so its
# CMake package can be absent: the libraries are found by their versioned names and the
# headers are the architecture-independent ones of the same OpenCV version.
#
# Defines the imported targets opencv_<module> for every module found and sets
# OpenCV_LIBS to them, as OpenCV's own package does. core, imgproc and features2d are
# required; imgcodecs and videoio are taken when present.
set(FC_OPENCV_SOVERSION "406" CACHE STRING "Shared-library version of the target's OpenCV")

find_path(FC_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)

set(OpenCV_LIBS "")
foreach(module core imgproc features2d imgcodecs videoio)
  find_library(FC_OPENCV_${module}_LIBRARY
               NAMES opencv_${module} libopencv_${module}.so.${FC_OPENCV_SOVERSION}
               NO_CMAKE_SYSTEM_PATH NO_SYSTEM_ENVIRONMENT_PATH
               PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /lib/${CMAKE_LIBRARY_ARCHITECTURE})
  if(NOT FC_OPENCV_${module}_LIBRARY)
    if(module MATCHES "^(core|imgproc|features2d)$")
      message(FATAL_ERROR "OpenCV ${module} for ${CMAKE_LIBRARY_ARCHITECTURE} not found "
                          "(scripts/install-deps --board installs it)")
    endif()
    continue()
  endif()
  add_library(opencv_${module} SHARED IMPORTED GLOBAL)
  set_target_properties(opencv_${module} PROPERTIES
    IMPORTED_LOCATION "${FC_OPENCV_${module}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FC_OPENCV_INCLUDE_DIR}")
  list(APPEND OpenCV_LIBS opencv_${module})
endforeach()
foreach(module imgproc features2d imgcodecs videoio)
  if(TARGET opencv_${module})
    set_property(TARGET opencv_${module} APPEND PROPERTY INTERFACE_LINK_LIBRARIES opencv_core)
  endif()
endforeach()
message(STATUS "OpenCV for ${CMAKE_LIBRARY_ARCHITECTURE}: ${OpenCV_LIBS}")

# Without the target's image codecs, the emulated board's builds (tests, tools) read and
# write their pictures through a small PNG and JPEG codec of our own with OpenCV's
# picture-file calls; the board program needs none.
if(NOT TARGET opencv_imgcodecs AND FASTCORNER_BACKEND STREQUAL "emu")
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  add_library(opencv_imgcodecs STATIC ${PROJECT_SOURCE_DIR}/platform/emu/media/png_jpeg_codecs.cpp)
  target_link_libraries(opencv_imgcodecs PUBLIC opencv_core PRIVATE PNG::PNG JPEG::JPEG fc_warnings)
  list(APPEND OpenCV_LIBS opencv_imgcodecs)
  message(STATUS "Pictures read and written by libpng and libjpeg (no OpenCV image codecs)")
endif()
if(NOT TARGET opencv_videoio)
  message(STATUS "No OpenCV video input for ${CMAKE_LIBRARY_ARCHITECTURE}: the emulated HDMI "
                 "source plays no video files, and the tests that need them are not built")
endif()
