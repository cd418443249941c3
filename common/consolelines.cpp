#include "consolelines.h"

#include <algorithm>

QString Utf8StreamDecoder::decode(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // A byte that cuts a character short is taken again, as the start of what follows.
        if (!take(uchar(byte), text))
            take(uchar(byte), text);
    }
    return text;
}

void Utf8StreamDecoder::reset()
{
    bytesNeeded = 0;
    bytesSeen = 0;
    codePoint = 0;
    lowerBoundary = 0x80;
    upperBoundary = 0xBF;
}

// A character of `needed` more bytes, the first of which lies between `lower` and `upper`.
void Utf8StreamDecoder::begin(int needed, char32_t leadBits, uchar lower, uchar upper)
{
    bytesNeeded = needed;
    codePoint = leadBits;
    lowerBoundary = lower;
    upperBoundary = upper;
}

// Returns false when `byte` ended a begun character as invalid and must be taken again.
bool Utf8StreamDecoder::take(uchar byte, QString& text)
{
    if (bytesNeeded == 0) {
        if (byte <= 0x7F) {
            text += QChar(byte);
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            begin(1, byte & 0x1F, 0x80, 0xBF);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            // Neither overlong forms nor surrogates.
            begin(2, byte & 0x0F, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            // Neither overlong forms nor code points past U+10FFFF.
            begin(3, byte & 0x07, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
        } else {
            text += QChar(QChar::ReplacementCharacter);
        }
        return true;
    }
    if (byte < lowerBoundary || byte > upperBoundary) {
        reset();
        text += QChar(QChar::ReplacementCharacter);
        return false;
    }
    lowerBoundary = 0x80;
    upperBoundary = 0xBF;
    codePoint = (codePoint << 6) | (byte & 0x3F);
    if (++bytesSeen < bytesNeeded)
        return true;
    if (QChar::requiresSurrogates(uint(codePoint))) {
        text += QChar(QChar::highSurrogate(uint(codePoint)));
        text += QChar(QChar::lowSurrogate(uint(codePoint)));
    } else {
        text += QChar(ushort(codePoint));
    }
    reset();
    return true;
}

// At least room for a surrogate pair, so that every cut moves on.
ConsoleLineSplitter::ConsoleLineSplitter(int lineLimit)
    : lineLimit(std::max(lineLimit, 2))
{
}

void ConsoleLineSplitter::portReopened()
{
    decoder.reset();
    pairedTerminatorExpected = QChar();
}

QStringList ConsoleLineSplitter::feed(const QByteArray& bytes)
{
    QByteArray kept = bytes;
    kept.resize(int(std::remove(kept.begin(), kept.end(), '\0') - kept.begin()));
    pending += decoder.decode(kept);
    const QChar cr(u'\r');
    const QChar lf(u'\n');
    int start = 0;
    if (!pairedTerminatorExpected.isNull() && !pending.isEmpty()) {
        if (pending.at(0) == pairedTerminatorExpected)
            start = 1;
        pairedTerminatorExpected = QChar();
    }
    QStringList lines;
    for (;;) {
        // One character past the limit: a line of exactly the limit waits for the next
        // character, which may be its terminator.
        const int scanEnd = std::min<int>(pending.size(), start + lineLimit + 1);
        int end = start;
        while (end < scanEnd && pending.at(end) != cr && pending.at(end) != lf)
            ++end;
        if (end == scanEnd) {
            if (scanEnd - start <= lineLimit)
                break;
            // Never between the two halves of a surrogate pair.
            int cut = lineLimit;
            if (pending.at(start + cut - 1).isHighSurrogate())
                --cut;
            lines << pending.mid(start, cut);
            start += cut;
            continue;
        }
        const QChar other = pending.at(end) == cr ? lf : cr;
        int terminatorLength = 1;
        if (end + 1 < pending.size()) {
            if (pending.at(end + 1) == other)
                terminatorLength = 2;
        } else {
            pairedTerminatorExpected = other;
        }
        lines << pending.mid(start, end - start);
        start = end + terminatorLength;
    }
    pending.remove(0, start);
    return lines;
}
