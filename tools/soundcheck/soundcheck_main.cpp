// chorlet_soundcheck BANK OUTDIR [SONG.ims ...]
// Plays every instrument of the bank (three notes, or three strokes for a drum)
// and each song given, writes OUTDIR/NAME.wav and a spectrogram OUTDIR/NAME.pgm
// (time left to right, 0..5.5 kHz bottom to top), and prints per note what a
// listener checks: level, hold or fade, pitch, noisiness.

#include "formats/instrument_bank.h"
#include "tools/soundcheck/sound_analysis.h"
#include "tools/writers/save_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace {

// True only when libsndfile took the whole buffer; a failed open returns before there is a handle
// to close.
bool writeWav(const std::string& path, const std::vector<int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = SoundRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(samples.size());
}

// Columns of 512 samples (23 ms), 256 rows up to 5.5 kHz, brightness in dB.
void writeSpectrogram(const std::string& path, const std::vector<int16_t>& samples)
{
    // The hop is half of the 1024-sample window below, so neighbouring columns overlap by half. A
    // bin spans 22050 / 1024 = 21.5 Hz, and 256 of them reach 5.5 kHz.
    const int hop = 512, rows = 256;
    // At least one column, so that a sound shorter than one hop still gives an image with a
    // non-zero width.
    const int columns = std::max<int>(1, static_cast<int>(samples.size()) / hop);
    std::vector<uint8_t> image(static_cast<size_t>(columns) * rows, 0);
    for (int c = 0; c < columns; ++c) {
        const std::vector<double> power = powerSpectrum(samples, static_cast<long>(c) * hop, 1024);
        for (int r = 0; r < rows; ++r) {
            // Adding 1 keeps the logarithm finite for a silent bin. A power of 1e8 is 80 dB, 20
            // above the floor of 60, and gets brightness 60; white is reached at 145 dB.
            const double level = 10 * std::log10(power[static_cast<size_t>(r)] + 1) - 60;
            // Image rows run from the top down, so bin 0 goes to the last row and low frequencies
            // lie at the bottom.
            image[static_cast<size_t>(rows - 1 - r) * columns + c] =
                static_cast<uint8_t>(std::clamp(level * 3, 0.0, 255.0));
        }
    }
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << columns << " " << rows << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: chorlet_soundcheck BANK OUTDIR [SONG.ims ...]\n");
        return 2;
    }
    const std::string bankPath = argv[1], outDir = argv[2];
    InstrumentBank bank;
    if (!bank.load(bankPath)) {
        std::fprintf(stderr, "%s: not a bank\n", bankPath.c_str());
        return 1;
    }
    std::printf("%-9s %5s  %-28s %-28s %-28s\n", "name", "voice", "note: peak end/peak cents fund odd sub",
                "", "");
    // Several name records may carry the same index; the first name met is the one played and
    // reported.
    std::set<int> done;
    for (const BankNameRecord& record : bank.nameRecords()) {
        if (!done.insert(record.index).second)
            continue;  // an alias of an instrument already played
        // The length is bounded by the field, so a name that fills it with no NUL is not read past
        // its end.
        const std::string name(record.name, strnlen(record.name, sizeof record.name));
        const int voice = drumVoiceFor(name);
        const TimbreTrial trial = timbreTrial(name, voice);
        const std::string ims = outDir + "/" + name + ".ims";
        // renderSong reads its song from a path, so the trial goes to disk for the call and is
        // removed right after it.
        saveFile(ims, trial.ims);
        const RenderedSong song = renderSong(ims, bankPath);
        std::remove(ims.c_str());
        if (!song.ok) {
            std::printf("%-9s failed: %s\n", name.c_str(), song.error.c_str());
            continue;
        }
        std::printf("%-9s %5d ", name.c_str(), voice < 0 ? 7 : voice);
        for (size_t i = 0; i < trial.notes.size(); ++i) {
            const long onset = std::lround(trial.onsets[i] * SoundRate);
            // 50 ms, 1102 samples after integer division.
            const long frame = SoundRate / 20;
            double peak = 0;
            // Windows that overlap by half, starting within the first 0.3 s (6615 samples), so a
            // short attack is not missed by falling between two of them.
            for (long t = onset; t < onset + SoundRate * 3 / 10; t += frame / 2)
                peak = std::max(peak, rmsOf(song.samples, t, frame));
            // The window starts two frames before the hold ends and is one frame long, so it
            // closes 50 ms before the release: for 1.5 s it covers 30871 to 31973 samples after
            // the onset.
            const long endAt = onset + std::lround(trial.holdSeconds * SoundRate) - frame * 2;
            const double end = rmsOf(song.samples, endAt, frame);
            if (voice < 0) {
                const double f0 = noteFrequency(trial.notes[i]);
                // Pitch is measured over 0.3 s, starting 50 ms after the onset to leave out the
                // attack.
                const PitchReport p =
                    pitchReport(song.samples, onset + SoundRate / 20, SoundRate * 3 / 10, f0);
                const double f = peakFrequency(song.samples, onset + SoundRate / 20, SoundRate * 3 / 10, f0);
                // A peak below 1 counts as 1, so a silent instrument does not divide by zero. The
                // offset is in cents: 442 Hz against 440 prints about +8, and the search range of
                // peakFrequency holds it to about 50 either way.
                std::printf(" %d:%5.0f %4.2f %+4.0fc %3.0f %3.0f %3.0f", trial.notes[i], peak,
                            end / std::max(peak, 1.0), 1200 * std::log2(f / f0), p.fundamentalDb,
                            p.oddHarmonicDb, p.subharmonicDb);
            } else {
                // A drum is judged by the spectrum of its first 100 ms and by the level left one
                // second after the stroke: a ratio near 0 means it died away, near 1 that it still
                // sounds.
                const SpectrumShape s = spectrumShape(song.samples, onset, SoundRate / 10);
                const double later = rmsOf(song.samples, onset + SoundRate, frame);
                std::printf(" %d:%5.0f %4.2f c%5.0f f%4.2f", trial.notes[i], peak,
                            later / std::max(peak, 1.0), s.centroidHz, s.flatness);
            }
        }
        std::printf("\n");
        writeWav(outDir + "/" + name + ".wav", song.samples);
        writeSpectrogram(outDir + "/" + name + ".pgm", song.samples);
    }
    for (int i = 3; i < argc; ++i) {
        const RenderedSong song = renderSong(argv[i], bankPath);
        std::string base = argv[i];
        // With no slash, npos + 1 wraps to 0 and the whole name stays. The next step cuts at the
        // first dot, so "songs/a.b.ims" becomes "a".
        base = base.substr(base.find_last_of('/') + 1);
        base = base.substr(0, base.find('.'));
        std::printf("%s: %s, %.1f s, %zu missing, rms %.0f\n", base.c_str(),
                    song.ok ? "ended" : song.error.c_str(), song.samples.size() / double(SoundRate),
                    song.missing.size(), rmsOf(song.samples, 0, static_cast<long>(song.samples.size())));
        writeWav(outDir + "/" + base + ".wav", song.samples);
        writeSpectrogram(outDir + "/" + base + ".pgm", song.samples);
    }
    return 0;
}
