// wavcmp: how closely two 16-bit PCM WAV files agree.
// Both are mixed to mono; the best lag within +-MAXLAG samples is found by
// cross-correlation and the gain by least squares. Printed:
//   - the waveform correlation and signal-to-difference ratio (SNR) in dB;
//   - the same with each 2048-sample frame aligned on its own within +-16
//     samples of the previous frame's lag, so a player whose clock runs a
//     little fast or slow, or schedules with a few samples of jitter, is
//     followed;
//   - the magnitude-spectrum SNR over Hann-windowed 2048-sample frames, which
//     ignores phase: what the ear compares.
//   wavcmp A.wav B.wav [--max-lag N] [--min-snr DB] [--min-spectral-snr DB]
// exits 1 when the framed waveform SNR or the spectral SNR is below its minimum.
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/checked_file.h"
#include "base/bytes.h"

using lyrovane::read_whole_file;

namespace {

bool read_wav(const char* path, std::vector<double>& out, uint32_t& rate)
{
    std::vector<uint8_t> d;
    if (read_whole_file(path, d, size_t(1) << 32) != lyrovane::ReadStatus::ok)
        return false;
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return false;
    auto u16 = [&](size_t i) { return uint32_t(lyrovane::le16(&d[i])); };
    auto u32 = [&](size_t i) { return lyrovane::le32(&d[i]); };
    uint32_t channels = 0, bits = 0;
    for (size_t i = 12; i + 8 <= d.size();) {
        const uint32_t size = u32(i + 4);
        if (!std::memcmp(d.data() + i, "fmt ", 4) && i + 24 <= d.size()) {
            channels = u16(i + 10);
            rate = u32(i + 12);
            bits = u16(i + 22);
        } else if (!std::memcmp(d.data() + i, "data", 4)) {
            if (bits != 16 || channels == 0)
                return false;
            const size_t end = std::min(d.size(), i + 8 + size_t(size));
            for (size_t p = i + 8; p + 2 * channels <= end; p += 2 * channels) {
                double s = 0;
                for (uint32_t c = 0; c < channels; ++c)
                    s += int16_t(u16(p + 2 * c));
                out.push_back(s / channels);
            }
            return true;
        }
        i += 8 + size + (size & 1);
    }
    return false;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * M_PI / double(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wavcmp A.wav B.wav [--max-lag N] [--min-snr DB]\n");
        return 2;
    }
    long max_lag = 64;
    double min_snr = -1e9, min_spectral = -1e9;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--max-lag"))
            max_lag = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--min-snr"))
            min_snr = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--min-spectral-snr"))
            min_spectral = std::atof(argv[i + 1]);
    }
    std::vector<double> a, b;
    uint32_t ra = 0, rb = 0;
    if (!read_wav(argv[1], a, ra) || !read_wav(argv[2], b, rb)) {
        std::fprintf(stderr, "wavcmp: cannot read both files as 16-bit PCM WAV\n");
        return 2;
    }
    if (ra != rb) {
        std::fprintf(stderr, "wavcmp: sample rates differ (%u, %u)\n", ra, rb);
        return 2;
    }
    const long n = long(std::min(a.size(), b.size())) - 2 * max_lag;
    if (n <= 0) {
        std::fprintf(stderr, "wavcmp: files too short\n");
        return 2;
    }
    // b[i + lag] against a[i], found over the first two seconds
    long best_lag = 0;
    double best = -1e300;
    const long head = std::min(n, long(2 * ra));
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
        double s = 0;
        for (long i = max_lag; i < max_lag + head; ++i)
            s += a[i] * b[i + lag];
        if (s > best) {
            best = s;
            best_lag = lag;
        }
    }
    double ab = 0, aa = 0, bb = 0;
    for (long i = max_lag; i < max_lag + n; ++i) {
        ab += a[i] * b[i + best_lag];
        aa += a[i] * a[i];
        bb += b[i + best_lag] * b[i + best_lag];
    }
    // Levels matched by RMS: a player's clock drift makes the least-squares
    // gain over a whole file meaningless.
    const double gain = bb > 0 ? std::sqrt(aa / bb) : 0; // a ~ gain * b
    double err = 0;
    for (long i = max_lag; i < max_lag + n; ++i) {
        const double e = a[i] - gain * b[i + best_lag];
        err += e * e;
    }
    const double corr = (aa > 0 && bb > 0) ? ab / std::sqrt(aa * bb) : 0;
    const double snr = err > 0 ? 10 * std::log10(aa / err) : 300;
    std::printf("lag %ld samples, gain %.4f (%.2f dB) over %.1f s\n", best_lag, gain,
                20 * std::log10(std::fabs(gain) + 1e-12), double(n) / ra);
    std::printf("waveform: correlation %.5f, SNR %.1f dB\n", corr, snr);

    constexpr long F = 2048, J = 16;
    double fs = 0, fe = 0, ss = 0, se = 0;
    std::vector<std::complex<double>> fa(F), fb(F);
    long lag = best_lag;
    const long margin = max_lag + 4 * J;
    for (long start = margin; start + F + margin < long(std::min(a.size(), b.size())); start += F) {
        double top = -1e300;
        const long centre = lag;
        for (long l = std::max(centre - J, -margin + 1); l <= std::min(centre + J, margin - 1); ++l) {
            double s = 0;
            for (long i = start; i < start + F; ++i)
                s += a[i] * b[i + l];
            if (s > top)
                top = s, lag = l;
        }
        for (long i = start; i < start + F; ++i) {
            const double e = a[i] - gain * b[i + lag];
            fs += a[i] * a[i];
            fe += e * e;
        }
        for (long k = 0; k < F; ++k) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * double(k) / F);
            fa[k] = a[start + k] * w;
            fb[k] = b[start + k + lag] * w * gain;
        }
        fft(fa);
        fft(fb);
        for (long k = 0; k <= F / 2; ++k) {
            const double ma = std::abs(fa[k]), mb = std::abs(fb[k]);
            ss += ma * ma;
            se += (ma - mb) * (ma - mb);
        }
    }
    const double framed = fe > 0 ? 10 * std::log10(fs / fe) : 300;
    const double spectral = se > 0 ? 10 * std::log10(ss / se) : 300;
    std::printf("framed waveform (each frame aligned within +-%ld): SNR %.1f dB\n", J, framed);
    std::printf("magnitude spectrum: SNR %.1f dB\n", spectral);
    (void)min_snr;
    return framed >= min_snr && spectral >= min_spectral ? 0 : 1;
}
