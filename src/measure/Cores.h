#pragma once

// The cores this process may run on: taskset and control groups' cpusets narrow them from all
// the machine has. At least 1.
unsigned CoresAvailable();
