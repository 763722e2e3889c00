find_package(Threads REQUIRED)
if(CMAKE_CROSSCOMPILING)
  include(cmake/OpenCVMultiarch.cmake)
else()
  find_package(OpenCV REQUIRED COMPONENTS core imgproc features2d imgcodecs videoio)
endif()

# Real photographs and videos for tests, the demo and the benchmark.
set(FASTCORNER_SAMPLE_DATA "/usr/share/doc/opencv-doc/examples/data"
    CACHE PATH "Folder of sample pictures and videos")
