// Writes the 18 embedded songs as standard MIDI files songNN.mid into the
// directory given as the only argument, each at its exact byte size.
//
// Fitting: the arrangement is composed without its fill part (a broken-chord
// or strummed accompaniment); then the fewest fill notes, in their order of
// preference, are added that bring the file to at least its size; the bytes
// still over are taken off one at a time by shortening a note of 128 to 160
// ticks (up to 200 when those run out) to 127 ticks, which makes its note-off
// delta one byte shorter. Every delta stays in its shortest form.
#include <algorithm>
#include <cstdio>

#include "midi_songs.h"

namespace {

struct Fitted {
    std::vector<uint8_t> bytes;
    size_t fillUsed = 0, fillTotal = 0, shortened = 0;
    double seconds = 0;
};

SongData WithFill(const ComposedSong& song, size_t count)
{
    SongData data = song.base;
    auto& notes = data.tracks[song.fillTrack].notes;
    notes.insert(notes.end(), song.fillNotes.begin(), song.fillNotes.begin() + static_cast<long>(count));
    return data;
}

[[nodiscard]] bool Fit(const SongSpec& arrangement, Fitted& out)
{
    const ComposedSong song = Compose(arrangement);
    auto size = [&](size_t count) { return EncodeSong(WithFill(song, count)).size(); };
    if (size(0) > arrangement.bytes || size(song.fillNotes.size()) < arrangement.bytes) {
        std::fprintf(stderr, "song %d: %zu..%zu bytes cannot reach %zu\n", arrangement.number, size(0),
                     size(song.fillNotes.size()), arrangement.bytes);
        return false;
    }
    // Each added note makes the file longer, so the count can be searched by halves.
    size_t low = 0, high = song.fillNotes.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (size(middle) >= arrangement.bytes) high = middle;
        else low = middle + 1;
    }
    SongData data = WithFill(song, low);
    size_t now = EncodeSong(data).size();
    out.fillUsed = low;
    out.fillTotal = song.fillNotes.size();
    // Shorten notes spread over the song, never drums, until the size is met.
    // Notes up to 160 ticks first, half notes only when those do not suffice.
    std::vector<Note*> candidates;
    for (const uint32_t longest : {160u, 200u})
        for (auto& track : data.tracks)
            if (track.channel != 9)
                for (auto& note : track.notes)
                    if (note.length >= 128 && note.length <= longest && note.length > longest - 40)
                        candidates.push_back(&note);
    const size_t over = now - arrangement.bytes;
    const size_t stride = over == 0 ? 1 : std::max<size_t>(1, candidates.size() / (over * 2));
    for (size_t pass = 0; pass < stride && now > arrangement.bytes; ++pass)
        for (size_t i = pass; i < candidates.size() && now > arrangement.bytes; i += stride) {
            const uint32_t length = candidates[i]->length;
            candidates[i]->length = 127;
            const size_t trial = EncodeSong(data).size();
            if (trial == now - 1) {
                now = trial;
                ++out.shortened;
            } else {
                candidates[i]->length = length;
            }
        }
    if (now != arrangement.bytes) {
        std::fprintf(stderr, "song %d: %zu bytes left over\n", arrangement.number, now - arrangement.bytes);
        return false;
    }
    out.bytes = EncodeSong(data);
    out.seconds = static_cast<double>(data.endTick) / TicksPerQuarter * arrangement.tempo / 1e6;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_midi_images OUTPUT-DIRECTORY\n");
        return 2;
    }
    int failures = 0;
    size_t total = 0;
    for (const SongSpec& arrangement : EmbeddedSongSpecs()) {
        Fitted fitted;
        if (!Fit(arrangement, fitted)) {
            ++failures;
            continue;
        }
        char path[4096];
        std::snprintf(path, sizeof path, "%s/song%02d.mid", argv[1], arrangement.number);
        std::FILE* file = std::fopen(path, "wb");
        if (file == nullptr || std::fwrite(fitted.bytes.data(), 1, fitted.bytes.size(), file) != fitted.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path);
            if (file != nullptr) std::fclose(file);
            return 1;
        }
        std::fclose(file);
        total += fitted.bytes.size();
        std::printf("song%02d.mid %6zu bytes %6.1f s  fill %zu of %zu notes, %zu shortened  %s\n", arrangement.number,
                    fitted.bytes.size(), fitted.seconds, fitted.fillUsed, fitted.fillTotal, fitted.shortened,
                    arrangement.title);
    }
    std::printf("%zu bytes in all\n", total);
    return failures == 0 ? 0 : 1;
}
