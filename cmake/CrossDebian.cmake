# What both ARM toolchain files share: Debian's cross compilers (crossbuild-essential-ARCH), the
# multiarch libraries under /usr/lib/TRIPLET (the system root stays /), pkg-config reading that
# architecture's .pc files only, and qemu-user-static running what the build made: the test
# binaries through CMAKE_CROSSCOMPILING_EMULATOR, everything else (tools the build runs, programs
# that tests start) through binfmt_misc, which `make ... ARCH=` registers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${LIBGAME_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LIBGAME_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LIBGAME_TRIPLET})
# Mesa's llvmpipe runs JIT-compiled ARM code, which qemu-user executes wrongly (textures sample
# one colour); softpipe, Mesa's other software rasteriser, draws the same pictures as llvmpipe on
# x86-64, so the goldens are compared unchanged. ctest sets it for every test (CMakeLists.txt).
set(LIBGAME_TEST_ENV GALLIUM_DRIVER=softpipe)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/${LIBGAME_QEMU})

# Programs come from the build machine (python3, javac, uconv, ffmpeg); libraries and headers
# from the target's multiarch folders.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${LIBGAME_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The Java VM that loads the library must be of its architecture (openjdk-17-jre-headless:ARCH);
# the host's classes are compiled by the build machine's javac.
set(LIBGAME_TARGET_JDK /usr/lib/jvm/java-17-openjdk-${LIBGAME_DEB_ARCH} CACHE PATH "the target's Java runtime")
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)  # GCC notes on ABI changes of old compilers: noise here
