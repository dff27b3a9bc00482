# Debian packages the build needs (sourced by run.sh and test.sh).
BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5sql5-sqlite
    qttools5-dev qttools5-dev-tools libqcustomplot-dev
)
# Further ones for the tests and the benchmark: outside Modbus peers (pymodbus,
# mbpoll, libmodbus), a pty relay, the fuzzer, time zones for the period tests.
TEST_PACKAGES=(
    socat python3-pymodbus python3-serial python3-serial-asyncio clang libclang-rt-14-dev
    mbpoll libmodbus-dev tzdata
)
