// Many inputs through one tool at once: a fixed number of worker threads
// take the inputs in order, and each input's lines go to stderr in input
// order as soon as it and those before it are done, so the output is the
// same whatever the timing. On a terminal one progress line stays under
// them, redrawn in place and cleared at the end. Each input is handled
// alone: a failure is its own lines and never stops the others.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace lyrovane::cli {

struct BatchResult {
    bool ok = true;
    std::vector<std::string> lines; // each shown as "PROGRAM: LINE"
};

// work(i) for every input i, up to jobs at once; the number that failed.
// names are the inputs as shown on the progress line.
inline size_t run_batch(const char* program, const std::vector<std::string>& names, unsigned jobs,
                        const std::function<BatchResult(size_t)>& work, std::FILE* err = stderr)
{
    const size_t n = names.size();
    std::vector<BatchResult> results(n);
    std::vector<char> done(n, 0);
    std::atomic<size_t> next{0};
    std::mutex lock;
    size_t shown = 0, finished = 0, failed = 0;
    const bool terminal = ::isatty(::fileno(err)) == 1;
    auto progress = [&](const std::string& current) {
        if (!terminal)
            return;
        std::string line = std::string(program) + ": " + std::to_string(finished) + " of " + std::to_string(n) + " done"
            + (failed ? ", " + std::to_string(failed) + " failed" : "");
        if (!current.empty())
            line += ", " + current;
        if (line.size() > 79)
            line.resize(79);
        std::fprintf(err, "\r\033[K%s", line.c_str());
        std::fflush(err);
    };
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < n;) {
            BatchResult r = work(i);
            std::lock_guard<std::mutex> hold(lock);
            results[i] = std::move(r);
            done[i] = 1;
            ++finished;
            failed += results[i].ok ? 0 : 1;
            if (terminal)
                std::fputs("\r\033[K", err);
            for (; shown < n && done[shown]; ++shown) {
                for (const std::string& line : results[shown].lines)
                    std::fprintf(err, "%s: %s\n", program, line.c_str());
                results[shown].lines.clear();
            }
            progress(shown < n ? names[shown] : std::string());
        }
    };
    jobs = unsigned(std::clamp<size_t>(jobs, 1, std::max<size_t>(n, 1)));
    {
        std::lock_guard<std::mutex> hold(lock);
        progress(n ? names[0] : std::string());
    }
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < jobs; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
    if (terminal) {
        std::fputs("\r\033[K", err);
        std::fflush(err);
    }
    return failed;
}

} // namespace lyrovane::cli
