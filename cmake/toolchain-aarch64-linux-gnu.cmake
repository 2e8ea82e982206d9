# Cross build for Raspberry Pi OS (64-bit), which is Debian 12 arm64, on an amd64 Debian 12
# machine that has the arm64 libraries installed beside its own (multiarch, so both live under /).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Libraries, headers and CMake packages come from the arm64 multiarch folders under /; programs
# run here, so they are the build machine's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkgconf's wrapper searches the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config)

# Qt's code generators (moc, rcc, qmlcachegen, qmltyperegistrar, qsb) run during the build, so
# they must be the amd64 ones. The arm64 Qt's own tool packages would find them too, but only
# because both point at /usr/lib/qt6/libexec; naming the host's Qt makes it deliberate.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
