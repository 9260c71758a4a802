// The data file of a box as another program (or a crash) left it. The read never takes a byte past its
// stop, its frames lie in order inside the good part, every good frame written again reads back as the
// same key and value, and the live entries are the last frame of each key.
#include "fuzz_support.h"

#include "cache/box_format.h"

#include <QCborArray>
#include <QCborMap>

#include <stdexcept>

using namespace tavrix;

namespace {

QString show(const std::optional<QCborValue> &v)
{
    return v ? v->toDiagnosticNotation() : QStringLiteral("(deleted)");
}

// Written again, a value read from a file gives the same value (integers stay integers, lists their
// elements), unless the writer reports it could not write it exactly.
bool sameValue(const std::optional<QCborValue> &a, const std::optional<QCborValue> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const box::FrameRead read = box::readFrames(bytes);

    FUZZ_CHECK(read.goodBytes >= 0 && read.goodBytes <= bytes.size(), QString::number(read.goodBytes));
    FUZZ_CHECK((read.stop == box::Stop::end) == (read.goodBytes == bytes.size()), read.stopText());
    qsizetype previous = -1;
    for (const box::Frame &f : read.frames) {
        FUZZ_CHECK(f.offset > previous && f.offset < read.goodBytes, QString::number(f.offset));
        previous = f.offset;
    }

    // Every good frame, encoded again, reads back the same.
    QByteArray again;
    QList<const box::Frame *> kept;
    for (const box::Frame &f : read.frames) {
        QList<box::Issue> inexact;
        QByteArray frame;
        try {
            frame = box::encodeFrame(f.key, f.value, &inexact);
        } catch (const std::invalid_argument &) {
            FUZZ_CHECK(false, QStringLiteral("a frame that was read cannot be written: ") + box::keyText(f.key));
        }
        if (!inexact.isEmpty())
            continue;
        again += frame;
        kept.append(&f);
    }
    const box::FrameRead reread = box::readFrames(again);
    FUZZ_CHECK(reread.stop == box::Stop::end && reread.issues.isEmpty(), reread.stopText());
    FUZZ_CHECK(reread.frames.size() == kept.size(), QString::number(reread.frames.size()));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        FUZZ_CHECK(reread.frames.at(i).key == kept.at(i)->key, box::keyText(kept.at(i)->key));
        FUZZ_CHECK(sameValue(reread.frames.at(i).value, kept.at(i)->value),
                   show(kept.at(i)->value) + QStringLiteral(" read back as ") + show(reread.frames.at(i).value));
    }

    // The live entries: the last frame of each key, none for a key whose last frame deletes it.
    const box::Contents live = box::liveEntries(read.frames);
    for (const auto &[key, value] : live.entries) {
        const box::Frame *last = nullptr;
        for (const box::Frame &f : read.frames)
            if (f.key == key)
                last = &f;
        FUZZ_CHECK(last && last->value && *last->value == value, box::keyText(key));
    }
    return 0;
}
