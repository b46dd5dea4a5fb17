# The operation helper: overlapping runs, cancelling, exceptions and a service that goes away.
clearnook_add_qttest(operation_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/OperationTest.cpp
    LIBS platform
)
