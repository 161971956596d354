// wav_gen: writes one of the program's short sounds as a 16-bit mono WAV.
//
// usage: wav_gen click|airhorn <out.wav>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kRate = 22050;
const double kPi = 3.14159265358979323846;

// A short decaying tick.
std::vector<int16_t> click() {
    // 22050 * 25 / 1000 gives 551 samples; the product must come first, as 25 / 1000 alone would
    // be 0.
    std::vector<int16_t> s(kRate * 25 / 1000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        s[i] = static_cast<int16_t>(12000 * std::exp(-t * 250) * std::sin(2 * kPi * 1800 * t));
    }
    return s;
}

// A brassy chord with a soft attack and release.
std::vector<int16_t> airhorn() {
    const double freqs[] = {233.1, 293.7, 349.2};
    std::vector<int16_t> s(kRate * 6 / 10);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The lowest of three curves applies: a rise over the first 20 ms, a level of 1, and a
        // fall over the last 80 ms. The last sample lies just under 0.6 s, so the fall does not go
        // negative.
        const double envelope = std::min({1.0, t / 0.02, (0.6 - t) / 0.08});
        double v = 0;
        for (double f : freqs)
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * kPi * f * h * t) / h;
        // Six harmonics weighted 1/h add up to at most 2.45 per note, 7.35 for three notes. The
        // peak is thus below 3500 * 7.35 = 25725, which fits 16 bits.
        s[i] = static_cast<int16_t>(3500 * envelope * v);
    }
    return s;
}

// Low byte first, as WAV needs it; bits above the low 16 are dropped.
void put16(std::vector<uint8_t> &b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t> &b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

void tag(std::vector<uint8_t> &b, const char *t) { b.insert(b.end(), t, t + 4); }

std::vector<uint8_t> wav(const std::vector<int16_t> &samples) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> b;
    tag(b, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 header bytes less 8 is 36. A click
    // has 1102 data bytes, so 1138 is stored.
    put32(b, 36 + dataSize);
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1);          // PCM
    put16(b, 1);          // mono
    put32(b, kRate);
    put32(b, kRate * 2);  // bytes per second
    put16(b, 2);          // block align
    put16(b, 16);         // bits per sample
    tag(b, "data");
    put32(b, dataSize);
    for (int16_t v : samples)
        put16(b, static_cast<uint16_t>(v));
    return b;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "click") != 0 && std::strcmp(argv[1], "airhorn") != 0)) {
        std::fprintf(stderr, "usage: wav_gen click|airhorn <out.wav>\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = wav(std::strcmp(argv[1], "click") == 0 ? click() : airhorn());
    // Writing under a temporary name keeps an existing output file intact if the write fails.
    const std::string tmp = std::string(argv[2]) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands before ok so that the file is closed even after a short write. Its result
    // counts too, because buffered data may fail only then.
    ok = f && std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "wav_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
