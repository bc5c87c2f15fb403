# Cross build for arm64 Linux (Debian's arm64) with Debian's cross toolchain
# (crossbuild-essential-arm64) against the arm64 libraries of multiarch -dev packages
# (libsdl2-dev:arm64 and the like); what the build runs of its own (the tests' listing, the
# icons' frame) runs under qemu-user with the arm64 libraries installed beside the machine's.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# scripts/portable installs all of it, builds and compares the frames.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The arm64 loader and libraries are where multiarch puts them, under /.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)
# pkg-config's wrapper for the triplet reads the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")
