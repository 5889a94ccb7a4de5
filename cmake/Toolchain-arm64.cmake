# Cross build for 64-bit ARM (Debian arm64, Android's arm64-v8a) with Debian's cross compiler and
# the :arm64 multiarch libraries.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-arm64.cmake   (or: make test ARCH=arm64)
set(LIBGAME_TRIPLET aarch64-linux-gnu)
set(LIBGAME_DEB_ARCH arm64)
set(LIBGAME_QEMU qemu-aarch64-static)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
