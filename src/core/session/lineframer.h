#pragma once

#include <QByteArray>

// Cuts received bytes into lines at carriage returns. The partial line survives between reads.
// A line that grows past MaxLineLength without a carriage return is dropped whole, so a peer
// that never ends its lines cannot exhaust memory.
class LineFramer {
public:
    static constexpr qsizetype MaxLineLength = 16384;

    // Calls onLine(const QByteArray&) for every completed, non-empty line in arrival order and
    // onDropped() for every over-long line that was thrown away.
    template <typename LineFn, typename DropFn>
    void feed(const char* data, qsizetype count, LineFn&& onLine, DropFn&& onDropped);

    const QByteArray& pending() const { return line_; }
    bool isDiscarding() const { return discarding_; }

private:
    QByteArray line_;
    bool discarding_ = false;
};

template <typename LineFn, typename DropFn>
void LineFramer::feed(const char* data, qsizetype count, LineFn&& onLine, DropFn&& onDropped) {
    for (qsizetype i = 0; i < count; ++i) {
        const char byte = data[i];
        if (byte == '\r') {
            if (discarding_) {
                discarding_ = false;
                onDropped();
            } else if (!line_.isEmpty()) {
                const QByteArray line = std::move(line_);
                line_ = QByteArray();
                onLine(line);
            }
            line_.clear();
            continue;
        }
        if (discarding_) {
            continue;
        }
        if (line_.size() >= MaxLineLength) {
            discarding_ = true;
            line_ = QByteArray();
            continue;
        }
        line_.append(byte);
    }
}
