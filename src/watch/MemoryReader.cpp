/*
 * Samples the memory probe on construction and refresh(), keeping the reading in between.
 */
#include "MemoryReader.h"

MemoryReader::MemoryReader(QObject *parent)
    : QObject(parent),
      m_info(PerformanceProbe::memory())
{}

void MemoryReader::refresh()
{
    m_info = PerformanceProbe::memory();
    emit changed();
}
