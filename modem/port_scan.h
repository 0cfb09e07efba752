// The probe of one serial port: does a device answer, is it a modem in command mode or in its
// boot loader, is its code damaged, and does it identify itself as the configured product.
#pragma once

namespace zan {

class ModemHost;

// Probes COMn (n 1 to 4) with "AT\r" and, when something answered, "ATI3\r". Writes the outcome
// into the run state's flags for n, ModemsFound, the port's row, the event log and the probe
// reason for n. Whatever happens, it leaves the port closed; the sequencer decides what follows.
// Errors of the port are outcomes here ("No modem found."), never exceptions.
void ProbePort(ModemHost& host, int n);

}  // namespace zan
