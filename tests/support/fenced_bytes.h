#pragma once
// n bytes against an inaccessible page, so that a read or a write one byte
// past them (or, with at_start, one byte before them) faults at once instead
// of passing unseen.

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/mman.h>
#include <unistd.h>

namespace lyrovane::test {

class FencedBytes {
public:
    explicit FencedBytes(size_t n, bool at_start = false) : n_(n)
    {
        page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t data_pages = (n + page_ - 1) / page_ + 1;
        total_ = (data_pages + 2) * page_;
        base_ = static_cast<uint8_t*>(::mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ::mprotect(base_ + page_, data_pages * page_, PROT_READ | PROT_WRITE);
        data_ = at_start ? base_ + page_ : base_ + page_ + data_pages * page_ - n;
    }
    ~FencedBytes() { ::munmap(base_, total_); }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;

    uint8_t* data() { return data_; }
    std::span<uint8_t> span() { return {data_, n_}; }

private:
    size_t n_, page_, total_;
    uint8_t* base_;
    uint8_t* data_;
};

} // namespace lyrovane::test
