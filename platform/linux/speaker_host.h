// The speaker's part in ending a run on the Linux host.
#pragma once

// Lets the last note sound out to its end, then closes the sound output (a
// WAV file is completed). Safe when nothing was ever opened; the speaker stays
// silent afterwards. Called by EndProgram.
void SpeakerShutdown();
