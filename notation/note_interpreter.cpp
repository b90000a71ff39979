/*
 * Interprets a notation text in real time, one folded symbol at a time, through the speaker or the
 * synthesizer voice, and writes what sounded to the MIDI file. NoteInterpreter lets SelectStart
 * resolve the text and, for the synthesizer, first offers it to the built-in songs. It then runs
 * SymbolLoop over each line, where ActOnSymbol sends each symbol to a command or to NoteOrRest,
 * which moves position past its argument. Per-line state lives in Playback. Whole-note length,
 * length shift, octave and current library line persist in PlaySettings.
 */
#include "notation/note_interpreter.h"

#include <string_view>

#include "console/console.h"
#include "library/midi_file_writer.h"
#include "library/play_settings.h"
#include "library/select_start.h"
#include "library/song_library.h"
#include "midi/embedded_songs.h"
#include "notation/speaker_voice.h"
#include "notation/synthesizer_voice.h"
#include "platform/platform.h"
#include "text/folding.h"
#include "text/text_to_number.h"

namespace {
// A letter's first index plus one is its NoteIndex, and a pending sharp adds one: D is 3, #D is 4,
// H is 12 and #H is 13.
constexpr std::string_view NoteLetters = "CCDDEFFGGAAH";
constexpr std::string_view OctaveLetters = "DEFGHIJK";
constexpr uint16_t DefaultWholeNoteMs = 1024;
constexpr int ZArgumentLength = 2;
constexpr int IArgumentLength = 3;

// One call of the interpreter; position, SharpPending and DotPending are
// cleared at the start of every line.
struct Playback {
    bool showText = false;
    Voice voice = Voice::Speaker;
    CountedText line;
    int position = 0;
    int lineLength = 0;
    uint8_t current = 0;
    int SharpPending = 0;
    bool DotPending = false;
    uint8_t StopKey = 0;
};

// Where a text that starts after the current position holds c: the offset
// from the current position, 0 when it does not.
int OffsetOf(const Playback& p, uint8_t c)
{
    const char mark[1] = {static_cast<char>(c)};
    // Find counts from 1 in the part after position: with a quote at position 5 and its partner at
    // 9, the offset is 4.
    return Find(MakeText(std::string_view(mark, 1)), Part(p.line, p.position + 1, CountedText::Capacity));
}

void WholeNoteCommand(Playback& p)
{
    const NumberResult n = TextToNumber(Part(p.line, p.position + 1, ZArgumentLength));
    // A negative length lies outside the setting's range: read as unreadable.
    PlaySettings().WholeNoteMs = n.ok && n.value >= 0 ? static_cast<uint16_t>(n.value * 100) : DefaultWholeNoteMs;
    p.position += ZArgumentLength;
}

void InstrumentCommand(Playback& p)
{
    const NumberResult n = TextToNumber(Part(p.line, p.position + 1, IArgumentLength));
    // The speaker voice reads and skips the three characters without effect.
    if (p.voice == Voice::Synthesizer && n.ok) ProgramChange(static_cast<int16_t>(n.value));
    p.position += IArgumentLength;
}

void OctaveCommand(Playback& p)
{
    // The letter after X is matched as it stands, not folded. A letter outside D..K leaves the
    // octave unchanged but is still skipped.
    const size_t at = OctaveLetters.find(static_cast<char>(p.line.At(p.position + 1)));
    if (p.line.At(p.position + 1) != 0 && at != std::string_view::npos)
        PlaySettings().OctaveIndex = static_cast<int16_t>(at);
    p.position += 1;
}

void TitleCommand(Playback& p)
{
    const int q = OffsetOf(p, '"');
    if (q == 0) {
        // With no closing mark, the rest of the line is skipped.
        p.position = p.lineLength;
        return;
    }
    // The title runs quote to quote inclusive, q + 1 characters; the track name drops both quotes.
    const CountedText title = Part(p.line, p.position, q + 1);
    MidiFileTrackName(Part(title, 2, q - 1));
    p.position += q;
    if (p.showText) {
        WriteLine({});
        WriteLine(title);
    }
}

void LyricCommand(Playback& p)
{
    const int q = OffsetOf(p, '>');
    if (q == 0) {
        p.position = p.lineLength;
        return;
    }
    const CountedText fragment = Part(p.line, p.position + 1, q - 1);
    MidiFileLyric(fragment);
    p.position += q;
    if (p.showText) {
        WriteText(Join(fragment, " "));
        if (fragment.At(fragment.length) == '.') WriteLine({});
    }
}

// The optional length digit after a note or rest.
void TakeLengthDigit(Playback& p)
{
    const uint8_t next = p.line.At(p.position + 1);
    // The digit persists: after C3, every note without its own digit keeps 1024 >> 3 = 128 ms at
    // the default whole note.
    if (p.position < p.lineLength && next >= '0' && next <= '9') {
        PlaySettings().LengthShift = next - '0';
        p.position += 1;
    }
}

void NoteOrRest(Playback& p)
{
    int NoteIndex = 0;
    if (p.current != '_') {
        // B is taken as H, and '_' is a rest with NoteIndex 0.
        if (p.current == 'B') p.current = 'H';
        NoteIndex = static_cast<int>(NoteLetters.find(static_cast<char>(p.current))) + 1 + p.SharpPending;
        p.SharpPending = 0;
    }
    TakeLengthDigit(p);
    const PlaySettingsRecord& s = PlaySettings();
    const auto length = static_cast<uint16_t>(s.WholeNoteMs >> s.LengthShift);
    // A dot adds half the length: with 1024 ms and shift 2, 256 + 128 = 384 ms.
    const auto dotLength = static_cast<uint16_t>(s.WholeNoteMs >> (s.LengthShift + 1));
    // A rest of the synthesizer voice leaves a pending dot for the next note of the line.
    const bool dotted = p.DotPending && (NoteIndex != 0 || p.voice == Voice::Speaker);
    const auto played = static_cast<uint16_t>(length + (dotted ? dotLength : 0));
    if (p.voice == Voice::Speaker) {
        SpeakerNote(NoteIndex == 0 ? 0 : SpeakerHz(s.OctaveIndex, NoteIndex), length, dotted ? dotLength : 0);
    } else if (NoteIndex == 0) {
        DelayMs(played);
    } else {
        NotePlay(0, s.OctaveIndex, NoteIndex, played);
    }
    if (dotted) p.DotPending = false;
    // The MIDI file gets what sounded once it has sounded, both voices' notes
    // at the synthesizer's keys.
    if (NoteIndex == 0) {
        MidiFileTime(played);
    } else {
        RecordNote(s.OctaveIndex, static_cast<int16_t>(NoteIndex), played);
    }
}

void ActOnSymbol(Playback& p)
{
    switch (p.current) {
    case 'Z': WholeNoteCommand(p); break;
    case 'I': InstrumentCommand(p); break;
    case 'X': OctaveCommand(p); break;
    case '#': p.SharpPending = 1; break;
    case '.': p.DotPending = true; break;
    case '"': TitleCommand(p); break;
    case '<': LyricCommand(p); break;
    case '_': NoteOrRest(p); break;
    default:
        if (p.current >= 'A' && p.current <= 'H') NoteOrRest(p);
        break;
    }
}

void SymbolLoop(Playback& p)
{
    do {
        // Position is advanced before reading, so the first symbol is at 1, and a command that
        // consumed an argument leaves position on its last character.
        ++p.position;
        p.current = FoldChar(p.line.At(p.position));
        ActOnSymbol(p);
        // A key ends the line only after the current symbol has finished sounding.
        if (KeyOrButtonPressed()) p.StopKey = WaitKeyOrButton();
    } while (p.position < p.lineLength && p.current != '!' && p.StopKey == 0);
}
}  // namespace

uint8_t NoteInterpreter(bool showText, const CountedText& text, Voice voice)
{
    Playback p;
    p.showText = showText;
    p.voice = voice;
    p.line = text;
    uint16_t TitleLine = 0;
    uint16_t RandomLine = 0;
    // SelectStart may replace the line, and sets TitleLine and RandomLine, which decide below
    // whether later library lines play.
    SelectStart(showText, p.line, TitleLine, RandomLine);
    if (voice == Voice::Synthesizer) {
        const EmbeddedSongResult song = PlayEmbeddedSong(p.line);
        // A matched title plays the built-in image instead of interpreting the text.
        if (song.matched) {
            MidiFileEnd();
            return song.stopKey;
        }
        RecordStartProgram();
    }
    PlaySettingsRecord& s = PlaySettings();
    // Only a text resolved to a library title or a random line continues into further library
    // lines. Play ends at '!', at the library's end, or on a key.
    do {
        p.position = 0;
        p.SharpPending = 0;
        p.DotPending = false;
        p.lineLength = p.line.length;
        if (p.lineLength > 0) SymbolLoop(p);
        ++s.CurrentLine;
        if (s.CurrentLine <= LibraryLineCount) p.line = LibraryLine(static_cast<uint16_t>(s.CurrentLine));
    } while (p.current != '!' && s.CurrentLine <= LibraryLineCount && (TitleLine != 0 || RandomLine != 0) &&
             p.StopKey == 0);
    MidiFileEnd();
    return p.StopKey;
}
