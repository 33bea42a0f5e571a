#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <limits>

// The inflated bytes, written in place: a block with room at its end that
// grows when a chunk no longer fits. Both ways of inflating (a chunk at a
// time, a whole block at a time) fill one.
class Bzip2OutputBlock {
public:
    // The least a block holds: one step of the chunked inflation.
    static constexpr qsizetype kLeastCapacity = 10000;

    explicit Bzip2OutputBlock(qsizetype capacity);

    // Room for `bytes` more at the end, never beyond the cap once one is set.
    char* room(unsigned int bytes);
    void grew(unsigned int bytes) { size_ += bytes; }
    qsizetype size() const { return size_; }
    QByteArrayView inflated() const { return QByteArrayView(bytes_.constData(), size_); }

    // The whole output is known to fit in `capacity`: hold exactly that,
    // once, instead of growing by halves (which would hold up to two and a
    // half times the content while a block moves). Output beyond it is
    // dropped.
    void fit(qsizetype capacity);

    // The output will end before `capacity`, at a length not known yet:
    // growth goes on as the data arrives, but never past it.
    void cap(qsizetype capacity);

    QByteArray take();

private:
    void reserve(qsizetype capacity);
    static void adviseHugePages(char* data, qsizetype length);

    QByteArray bytes_;
    qsizetype size_ = 0;
    qsizetype cap_ = std::numeric_limits<qsizetype>::max();
};
