// The unit that compiles TestTime.h once for every test (CMakeLists.txt beside this file).
