// A stream buffer that hands on at most a given number of bytes of another one, and notes
// whether there was more: so that an input that never ends (a device, a file appended to
// for ever) is given up instead of read until memory runs out. Read errors of the source
// reach the reading stream as its bad state, as they would without this in between; so does
// the byte past the limit, so that a reader builds nothing of what came before it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <streambuf>

// A stage file is a few kilobytes; one past this is taken for an input that never ends.
constexpr std::size_t kStageFileLimit = std::size_t(64) << 20;

class LimitedInput : public std::streambuf {
public:
    LimitedInput(std::streambuf* source, std::size_t limit) : source_(source), left_(limit) {}
    bool exceeded() const { return exceeded_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (left_ == 0) {
            exceeded_ =
                exceeded_ || !traits_type::eq_int_type(source_->sgetc(), traits_type::eof());
            // The reading stream catches this and takes the bad state.
            if (exceeded_) throw std::length_error("input longer than its limit");
            return traits_type::eof();
        }
        const std::streamsize got =
            source_->sgetn(buffer_, static_cast<std::streamsize>(std::min(sizeof(buffer_), left_)));
        if (got <= 0) return traits_type::eof();
        left_ -= static_cast<std::size_t>(got);
        setg(buffer_, buffer_, buffer_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::streambuf* source_;
    std::size_t left_;
    bool exceeded_ = false;
    char buffer_[1 << 16];
};
