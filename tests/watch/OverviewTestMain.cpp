/*
 * Runs the registered test classes under one Qt GUI application.
 */
#include "TestSuite.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    return TestSuite::run(argc, argv);
}
