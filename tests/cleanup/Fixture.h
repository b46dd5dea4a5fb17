#pragma once

#include "TestFiles.h"

#include <QTest>

// Files with really allocated blocks, for the scanner's tests.
namespace Fixture {

using TestFiles::allocatedOf;
using TestFiles::MiB;

// A file of `bytes` whose blocks are allocated (they read as zeros), its folders made.
inline void allocate(const QString &path, qint64 bytes)
{
    QVERIFY2(TestFiles::allocate(path, bytes), qPrintable(path));
}

} // namespace Fixture
