// Direct video output: routines that store straight into the cell memory,
// beside the console, without moving its cursor or changing its colour.
// Rows and columns are 1-based; attributes use the low 8 bits.
#pragma once
#include <cstdint>
#include <string>

struct Pc;

void MakeAttribute(int16_t foreground, int16_t background, int16_t& attr);
int16_t MakeAttribute(int16_t foreground, int16_t background);
void PrintAt(Pc& pc, const std::string& text, int16_t row, int16_t column, int16_t attr,
             int16_t page, int16_t no_wait);
void PaintAttributes(Pc& pc, int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t attr,
                     int16_t page, int16_t no_wait);
void WipeScreen(Pc& pc, int16_t attr);
void ReplaceAttribute(Pc& pc, int16_t old_attr, int16_t new_attr);

// The monochrome adapter, as the routines tell it: the low byte of the CRT
// controller's port in the BIOS data area is B4 (D4 on the colour adapter).
bool MonoDisplayPort(const Pc& pc);

// Retrace waits on the status port (bit 0 set while the beam retraces).
void WaitWhileRetrace(Pc& pc, uint16_t status_port);
void WaitUntilRetrace(Pc& pc, uint16_t status_port);
