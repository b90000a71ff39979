// The speaker's part in ending a run on the Linux host.
#pragma once

// Lets the last note sound out to its end, then closes the sound output (a
// WAV file is completed). Safe when nothing was ever opened; the speaker stays
// silent afterwards. Called by EndProgram.
void SpeakerShutdown();
// Start-up: checks TIRALO_AUDIO; a setting that cannot be used (an unknown
// form, a WAV file that cannot be written) ends the run with its reason and
// exit code 2 before anything plays.
void AudioSettingCheck();
