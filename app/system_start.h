// The start of the system: every module's start-up step, in the fixed order.
// The program and the unit tests' machine both start through it, so that each
// run begins from the state of a fresh program.
#pragma once

void SystemStart();
