# Cross build for 32-bit ARM (Debian armhf: ARMv7, hardware floating point, the closest match to
# Android's armeabi-v7a) with Debian's cross compiler and the :armhf multiarch libraries.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/Toolchain-armhf.cmake   (or: make test ARCH=armhf)
set(LIBGAME_TRIPLET arm-linux-gnueabihf)
set(LIBGAME_DEB_ARCH armhf)
set(LIBGAME_QEMU qemu-arm-static)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
