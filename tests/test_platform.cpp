/*
 * Implements the platform interface on one shared TestMachine with a virtual clock, so every wait
 * moves nowMs instead of sleeping, and a run fails once it passes budgetMs. RunOnMachine installs
 * the setup, splits the arguments into Parameters, runs the body, and catches the ProgramEnded
 * that EndProgram throws to get the exit code. Scripted keys enter the key buffer only once their
 * time has come (Pump), and a read with nothing ready jumps the clock to the next event. Console
 * output goes to the transcript and, in text mode, to the screen model; speaker calls and created
 * files are recorded for the tests.
 */
#include "tests/test_platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "app/program_entry.h"
#include "app/system_start.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "text/command_line.h"

namespace {
// The one machine every platform call works on; RunOnMachine replaces it whole at the start of
// each run.
TestMachine M;
std::vector<CountedText> Parameters;  // the arguments as the system reads them

// Thrown by EndProgram to unwind out of the program's code back to RunOnMachine, which stores code
// as the exit code.
struct ProgramEnded {
    int code;
};

// A run whose virtual time passes budgetMs fails with an exception.
void Advance(uint64_t ms)
{
    M.nowMs += ms;
    if (M.nowMs > M.budgetMs) throw std::runtime_error("run exceeded its virtual time budget");
}

// In-memory handles are this base plus the index in fileContents: the first created file gets
// 1000, the second 1001.
constexpr int VirtualFileBase = 1000;  // handles of files kept in memory

bool BreakPending() { return M.nowMs >= M.breakAtMs; }

// The break fires once, because breakAtMs is reset before anything else. Every scripted key not
// yet arrived and every buffered one is dropped, ^C is echoed, and the program ends with code 255.
// Because EndProgram throws, this does not return when a break is due. Resetting breakAtMs first
// also keeps the echo, which goes through ConsoleWrite and so through this check again, from
// firing a second time.
void CheckBreak()
{
    if (!BreakPending()) return;
    M.breakAtMs = UINT64_MAX;
    M.nextKey = M.keys.size();
    M.keyBuffer = KeyBuffer{};
    ConsoleWrite(MakeText("^C\r\n"));
    EndProgram(255);
}

// A scripted item is due once the clock reaches its time. Ended needs inputEnds and a used-up
// script; Exhausted also needs an empty key buffer.
bool KeyDue() { return M.nextKey < M.keys.size() && M.keys[M.nextKey].atMs <= M.nowMs; }
bool ScriptUsedUp() { return M.nextKey >= M.keys.size(); }
bool Ended() { return M.inputEnds && ScriptUsedUp(); }
bool Exhausted() { return Ended() && KeyBufferEmpty(M.keyBuffer); }

// Handed to the decoder, which reports mouse positions found in the input; they set the pointer
// directly.
void ReportMouse(int column, int row)
{
    M.mouseColumn = column;
    M.mouseRow = row;
}

// Takes in the scripted input that has arrived by now and decodes it.
void Pump()
{
    // An item moves in whole or not at all: it waits while the buffer lacks room for all its
    // bytes, and the items after it wait too, so order is kept. Each item's bytes are added with
    // that item's own arrival time.
    while (KeyDue() && KeyBufferRoom(M.keyBuffer) >= M.keys[M.nextKey].bytes.size()) {
        KeyBufferAdd(M.keyBuffer, M.keys[M.nextKey].bytes, static_cast<long long>(M.keys[M.nextKey].atMs));
        ++M.nextKey;
    }
    // Ended() is passed so the decoder knows whether more input can still arrive.
    KeyBufferDecode(M.keyBuffer, static_cast<long long>(M.nowMs), Ended(), ReportMouse);
}

// As the host does: a sequence cut short is decided within its own window.
void Settle()
{
    // until is read once, before the loop. The clock moves at most to that time, stopping first at
    // the next scripted key's time. The loop ends when a key is decoded, nothing is undecided, or
    // the clock reaches until. Example: undecided until 50, next key at 30, now 20: advance to 30
    // and pump; if still undecided, advance to 50, pump and return.
    const long long until = KeyBufferUndecidedUntilMs(M.keyBuffer);
    while (M.keyBuffer.keyCount == 0 && KeyBufferUndecidedUntilMs(M.keyBuffer) >= 0) {
        const uint64_t next =
            std::min(static_cast<uint64_t>(until), ScriptUsedUp() ? UINT64_MAX : M.keys[M.nextKey].atMs);
        if (next > M.nowMs) Advance(next - M.nowMs);
        Pump();
        if (M.nowMs >= static_cast<uint64_t>(until)) return;
    }
}

// Returns the earliest time input can change: the next scripted key, the end of an undecided
// sequence, a mouse move still ahead, or the break. With none of these it returns UINT64_MAX.
uint64_t NextEventMs()
{
    uint64_t next = UINT64_MAX;
    if (!ScriptUsedUp()) next = M.keys[M.nextKey].atMs;
    const long long undecided = KeyBufferUndecidedUntilMs(M.keyBuffer);
    if (undecided >= 0) next = std::min(next, static_cast<uint64_t>(undecided));
    for (const ScriptedMouse& move : M.mouseMoves)
        if (move.atMs > M.nowMs) next = std::min(next, move.atMs);
    return std::min(next, M.breakAtMs);
}

// One whole keystroke, waiting for it; Enter when no key will ever come.
uint16_t WaitKeystroke()
{
    // Each pass checks for a break, takes in due input and settles cut-short sequences before
    // looking for a key. Once the input has ended and the buffer is empty, Enter (13) is returned.
    // A used-up script with no byte buffered but input not ended fails the test rather than
    // waiting forever; otherwise the clock jumps to the next event.
    for (;;) {
        CheckBreak();
        Pump();
        Settle();
        if (M.keyBuffer.keyCount > 0) return KeyBufferTake(M.keyBuffer);
        if (Exhausted()) return 13;
        if (ScriptUsedUp() && M.keyBuffer.byteCount == 0) throw std::runtime_error("a key was read but none will come");
        Advance(NextEventMs() - M.nowMs);
    }
}

// Every move whose time has come is applied in list order, so the last due one sets the position.
void ApplyMouseMoves()
{
    for (const ScriptedMouse& move : M.mouseMoves)
        if (move.atMs <= M.nowMs) {
            M.mouseColumn = move.column;
            M.mouseRow = move.row;
        }
}
}  // namespace

TestMachine& Machine() { return M; }

int RunOnMachine(TestMachine setup, const std::function<void()>& body)
{
    M = std::move(setup);
    // A setup without a prepared screen gets a blank one of its columns, rows and start attribute;
    // a prefilled screen is kept as given.
    if (M.screen.cells.empty()) ScreenReset(M.screen, M.columns, M.rows, M.startAttribute);
    // Parameters is read later by ArgumentCount and ArgumentText.
    Parameters = SplitCommandLine({M.arguments.begin(), M.arguments.end()});
    // If body returns, exitCode keeps the setup's value, -1 by default. Exceptions other than
    // ProgramEnded, such as the budget's runtime_error, pass on to the test.
    try {
        SystemStart();
        body();
    } catch (const ProgramEnded& ended) {
        M.exitCode = ended.code;
    }
    return M.exitCode;
}

int RunTiralo(TestMachine setup)
{
    return RunOnMachine(std::move(setup), [] { ProgramEntry(); });
}

int RunTiralo(std::vector<std::string> arguments)
{
    TestMachine setup;
    setup.arguments = std::move(arguments);
    return RunTiralo(std::move(setup));
}

std::vector<Tone> SpeakerTones()
{
    std::vector<Tone> tones;
    // Each event with a frequency becomes a tone that lasts until the next event; the last event
    // gives no tone. Example: 440 at 0, 220 at 100, off at 250 gives (0, 100, 440) and (100, 150,
    // 220).
    for (size_t i = 0; i + 1 < M.speaker.size(); ++i)
        if (M.speaker[i].hz != 0)
            tones.push_back({M.speaker[i].atMs, M.speaker[i + 1].atMs - M.speaker[i].atMs, M.speaker[i].hz});
    return tones;
}

std::string Output()
{
    std::string out;
    for (size_t i = 0; i < M.transcript.size(); ++i) {
        if (M.transcript[i] == '\r' && i + 1 < M.transcript.size() && M.transcript[i + 1] == '\n') continue;
        out += M.transcript[i];
    }
    return out;
}

// ---- The platform interface ------------------------------------------------

void PlatformAttach(int, char**) {}
void ConsoleStart() {}
void SpeakerPrepare() { M.speakerPrepared = true; }
void MouseStart() {}

// Exit hooks run before the throw, which then unwinds past every caller to RunOnMachine.
void EndProgram(int exitCode)
{
    RunExitHooks();
    throw ProgramEnded{exitCode};
}

int ArgumentCount() { return static_cast<int>(Parameters.size()); }
// Indexes count from 1; at() throws for 0 or an index past the count.
CountedText ArgumentText(int index) { return Parameters.at(static_cast<size_t>(index - 1)); }

// Outside text mode the console is a stream: 80 columns, 65535 rows, and no screen model is
// written.
int ScreenColumns() { return M.textMode ? M.columns : 80; }
int ScreenRows() { return M.textMode ? M.rows : 65535; }
bool TextModeActive() { return M.textMode; }
uint8_t TextAttribute() { return M.screen.attribute; }
void SetTextAttribute(uint8_t attribute) { M.screen.attribute = attribute; }

void ConsoleWrite(const CountedText& text)
{
    CheckBreak();
    M.transcript += text.View();
    if (M.textMode) static_cast<void>(ScreenWrite(M.screen, text.View()));
}

void ClearToLineEnd() { ScreenClearToLineEnd(M.screen); }
TextWindow QueryTextWindow() { return M.screen.window; }
void SetTextWindow(TextWindow window) { static_cast<void>(ScreenSetWindow(M.screen, window)); }
void ClearTextWindow() { ScreenClearWindow(M.screen); }

CursorState QueryCursor()
{
    // The row is in the high byte and the column in the low byte, so column 5 on row 2 is 0x0205.
    // A hidden cursor reports HiddenCursorShape but keeps its stored shape.
    return {static_cast<uint16_t>(M.screen.cursorColumn | (M.screen.cursorRow << 8)),
            M.screen.cursorHidden ? HiddenCursorShape : M.screen.cursorShape};
}

void PlaceCursor(CursorState cursor)
{
    // The shape is stored only while the cursor is visible, so hiding it keeps the last visible
    // shape. A position outside the screen is ignored.
    M.screen.cursorHidden = (cursor.shape & HiddenCursorShape) != 0;
    if (!M.screen.cursorHidden) M.screen.cursorShape = cursor.shape;
    const int row = cursor.position >> 8;
    const int column = cursor.position & 0xFF;
    if (!ScreenCellValid(M.screen, row, column)) return;
    M.screen.cursorColumn = column;
    M.screen.cursorRow = row;
}

void HideTextCursor() { M.screen.cursorHidden = true; }

uint8_t* SaveScreenRect(TextWindow rect)
{
    if (!ScreenRectValid(M.screen, rect)) return nullptr;
    // Two bytes per cell: columns 1..10 by rows 1..3 take 10*3*2 = 60 bytes. The result is null
    // for an invalid rectangle or a failed allocation.
    auto* block = static_cast<uint8_t*>(
        HeapAllocate(static_cast<size_t>((rect.right - rect.left + 1) * (rect.bottom - rect.top + 1) * 2)));
    if (block != nullptr) ScreenCopyOut(M.screen, rect, block);
    return block;
}

void RestoreScreenRect(TextWindow rect, uint8_t* block)
{
    // The block is freed even when the rectangle is no longer valid and nothing is copied back.
    if (block == nullptr) return;
    if (ScreenRectValid(M.screen, rect)) ScreenCopyIn(M.screen, rect, block);
    HeapFree(block);
}

uint8_t ReadScreenAttr(int row, int column)
{
    return ScreenCellValid(M.screen, row, column) ? ScreenCellAt(M.screen, row, column).attribute : DefaultAttribute;
}

void PutScreenText(int row, int column, const CountedText& text, uint8_t attribute)
{
    if (M.textMode) ScreenPut(M.screen, row, column, text.View(), attribute);
}

bool KeyWaiting()
{
    CheckBreak();
    ApplyMouseMoves();
    // A scan code left pending counts as waiting without touching the input. Otherwise due input
    // is taken in and settled, which may move the clock.
    if (M.keyBuffer.pendingScan != 0) return true;
    Pump();
    Settle();
    return M.keyBuffer.keyCount > 0;
}

uint8_t ReadKeyChar()
{
    CheckBreak();
    // A scan code left pending by an earlier read is answered first, without waiting for a new
    // keystroke.
    if (M.keyBuffer.pendingScan != 0) return KeyBufferTakeScan(M.keyBuffer);
    return KeyBufferFirstCode(M.keyBuffer, WaitKeystroke());
}

uint16_t TakeKeyOrButton()
{
    if (M.keyBuffer.pendingScan == 0) return WaitKeystroke();
    // A pending scan code is returned in the high byte with a low byte of 0, so scan 59 gives
    // 0x3B00.
    return static_cast<uint16_t>(KeyBufferTakeScan(M.keyBuffer) << 8);
}

bool InputEnded()
{
    Pump();
    return Exhausted();
}

void AwaitInput(uint16_t maxMs)
{
    if (M.realTimeWaits) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Pump();
    const uint64_t next = NextEventMs();
    // Waits at most maxMs of virtual time, or less if an event comes sooner. If an event is
    // already due, the clock does not move.
    Advance(next > M.nowMs ? std::min<uint64_t>(maxMs, next - M.nowMs) : 0);
}

bool MousePresent() { return M.mousePresent; }
bool MousePointerShown() { return M.mousePointerShown; }
void ShowMousePointer() { M.mousePointerShown = true; }
void HideMousePointer() { M.mousePointerShown = false; }
int MousePointerColumn() { return M.mouseColumn; }
int MousePointerRow() { return M.mouseRow; }

void SpeakerOn(uint16_t hz)
{
    // Frequencies of 18 Hz and below are not recorded. SpeakerOff only records after a sounding
    // event, so repeated offs leave a single rest.
    if (hz > 18) M.speaker.push_back({M.nowMs, hz});
}
void SpeakerOff()
{
    if (!M.speaker.empty() && M.speaker.back().hz != 0) M.speaker.push_back({M.nowMs, 0});
}
void DelayMs(uint16_t ms) { Advance(ms); }

DosTime TimeOfDay()
{
    // Virtual time is added to the start time and wraps at midnight. Example: 09:00:00.00 plus
    // 3,723,450 ms gives 10:02:03.45.
    const auto ms = static_cast<uint64_t>(M.startTimeOfDayMs) + M.nowMs;
    const uint64_t dayMs = ms % 86'400'000;
    return {static_cast<uint8_t>(dayMs / 3'600'000), static_cast<uint8_t>(dayMs / 60'000 % 60),
            static_cast<uint8_t>(dayMs / 1000 % 60), static_cast<uint8_t>(dayMs / 10 % 100)};
}

CountedText EnvironmentValue(const char* name)
{
    const auto found = M.environment.find(name);
    return found == M.environment.end() ? CountedText{} : MakeText(found->second);
}

bool FileFound(const CountedText& path)
{
    struct stat st {};
    // Checks the real disk even when realFiles is off; only regular files count.
    return stat(ToString(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int FileCreate(const CountedText& path)
{
    // Every creation, real or virtual, is listed in filesCreated and gets a slot in fileContents,
    // which is what virtual handles index. With realFiles the slot stays empty and the handle
    // comes from open, -1 on failure.
    M.filesCreated.push_back(ToString(path));
    M.fileContents.emplace_back();
    if (!M.realFiles) return VirtualFileBase + static_cast<int>(M.fileContents.size()) - 1;
    return open(ToString(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
}

bool FileWriteAt(int handle, uint32_t offset, const uint8_t* bytes, size_t count)
{
    // A real write succeeds only if all bytes were written.
    if (M.realFiles) return pwrite(handle, bytes, count, offset) == static_cast<ssize_t>(count);
    std::string& file = M.fileContents.at(static_cast<size_t>(handle - VirtualFileBase));
    // A virtual write past the end grows the file with zero bytes: 3 bytes at offset 5 into an
    // empty file give 8 bytes, the first five zero.
    if (file.size() < offset + count) file.resize(offset + count);
    file.replace(offset, count, reinterpret_cast<const char*>(bytes), count);
    return true;
}

void FileClose(int handle)
{
    if (M.realFiles) close(handle);
}

void* ModuleOpen(const CountedText& path, MidiDriverEntryFn* entry)
{
    std::string name = ToString(path);
    // A name without a slash gets "./" so dlopen looks in the current directory instead of
    // searching the library path.
    if (name.find('/') == std::string::npos) name = "./" + name;
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    *entry = reinterpret_cast<MidiDriverEntryFn>(dlsym(module, "MidiDriverEntry"));
    // A module without MidiDriverEntry is closed again and reported as null.
    if (*entry == nullptr) {
        dlclose(module);
        return nullptr;
    }
    return module;
}

void ModuleClose(void* module) { dlclose(module); }
