// What the rest of the Linux host needs to know of the driver modules.
#pragma once

// True while a driver module is loaded: the synthesizer voice plays, and the
// speaker leaves the sound output to it.
[[nodiscard]] bool ModulesOpen();
