# Cross build for the board: ARMv7-A Cortex-A9 with NEON, hard-float ABI, against the
# distribution's armhf libraries installed beside the PC's through multiarch.
#
#   cmake --preset board        the board program, board backend of the seam
#   cmake --preset armhf-emu    the whole suite on the emulated board, run under qemu-arm
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(FC_TRIPLET arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${FC_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${FC_TRIPLET}-g++)

# The board's processor exactly: the flags say what the code may use, so that nothing
# newer than the Cortex-A9 (no VFPv4, no ARMv8 instructions) slips in.
set(FC_CPU_FLAGS "-mcpu=cortex-a9 -mfpu=neon -mfloat-abi=hard")
set(CMAKE_C_FLAGS_INIT "${FC_CPU_FLAGS}")
# -Wno-psabi: no notes that GCC 7.1 changed how some arguments are passed; everything
# here is built by one compiler.
set(CMAKE_CXX_FLAGS_INIT "${FC_CPU_FLAGS} -Wno-psabi")

# Headers and libraries of the target come from the multiarch folders
# (/usr/lib/arm-linux-gnueabihf); programs that run during the build are the PC's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# Test programs run through user-mode emulation of the same processor. The loader and
# C library are the multiarch ones of this machine, so no other root is given.
find_program(FC_QEMU_ARM qemu-arm)
if(FC_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${FC_QEMU_ARM};-cpu;cortex-a9"
      CACHE STRING "How programs of the target run on this machine")
endif()
