// An Evernote export as another program (or an attacker) wrote it. The first byte chooses the input's
// form: a whole ENEX file, or a note's ENML content put into a fixed export with one image resource. The
// reader stays within its caps, every attachment is named once and safely, every image is shown by the
// content or listed in imagePaths, and the notes it gives (their attachments uploaded) are notes the rest of
// the program reads back equal, also through the Markdown export's own file.
#include "fuzz_support.h"

#include "cache/note_export.h"
#include "cache/note_import.h"
#include "models/json_read.h"

#include <QCborMap>
#include <QSet>

using namespace tavrix;

namespace {

QString show(const Note &n)
{
    return QString::fromUtf8(json::write(n.toJson()));
}

bool sameNote(const Note &a, const Note &b)
{
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzz::setUp(), true);
    Q_UNUSED(ready);
    fuzz::InputReader in(data, size);
    const uint8_t mode = in.byte();
    QByteArray input = in.rest();
    if (mode & 1) {
        // ENML inside a CDATA section ("]]>" cannot occur there: it is split as XML allows)
        input.replace("]]>", "]]]]><![CDATA[>");
        input = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<en-export><note><title>T</title><content><![CDATA["
                + input + "]]></content><created>20240101T120000Z</created><tag>a b</tag>"
                "<resource><data encoding=\"base64\">iVBORw0KGgo=</data><mime>image/png</mime>"
                "<resource-attributes><file-name>x (1).png</file-name></resource-attributes></resource></note></en-export>";
    }

    ImportOptions options;
    options.limits.contentBytes = 4096;
    options.limits.attachmentBytes = 2048;
    options.limits.notes = 16;
    options.now = DateTime::fromMicrosecondsSinceEpoch(0, true);
    const ImportReport report = NoteImport::readEnex(input, QStringLiteral("fuzz.enex"), options);

    FUZZ_CHECK(report.notes.size() <= options.limits.notes, QString::number(report.notes.size()));
    for (const ImportedNote &n : report.notes) {
        QSet<QString> references;
        QHash<QString, QString> uploaded;
        int recordings = 0;
        for (const ImportAttachment &a : n.attachments) {
            FUZZ_CHECK(!a.reference.isEmpty() && !a.reference.contains(u'/') && !a.reference.contains(u'\\'), a.reference);
            FUZZ_CHECK(!references.contains(a.reference), QStringLiteral("named twice: ") + a.reference);
            references.insert(a.reference);
            FUZZ_CHECK(a.bytes.size() <= options.limits.attachmentBytes, QString::number(a.bytes.size()));
            FUZZ_CHECK(a.path.isEmpty(), a.path);
            if (a.kind == ImportAttachment::Kind::Recording) {
                ++recordings;
                FUZZ_CHECK(n.note.audioPath == a.reference, a.reference);
            } else {
                const bool shown = n.note.content.toString().contains(QStringLiteral("](") + NoteExport::linkTarget(a.reference) + u')');
                const bool listed = n.note.imagePaths && n.note.imagePaths->contains(a.reference);
                FUZZ_CHECK(shown || listed, a.reference + QStringLiteral(" is neither shown nor listed"));
            }
            uploaded.insert(a.reference, QStringLiteral("https://up.example/") + QString::number(uploaded.size()));
        }
        FUZZ_CHECK(recordings <= 1, QString::number(recordings));

        // Uploaded, the note keeps no local reference, and reads back equal where the program keeps notes.
        const Note done = n.resolved(uploaded);
        for (const QString &image : done.imagePaths.value_or(QStringList()))
            FUZZ_CHECK(image.startsWith(QStringLiteral("https://up.example/")), image);
        FUZZ_CHECK(!done.audioPath || done.audioPath->startsWith(QStringLiteral("https://up.example/")), *done.audioPath);
        const Note fromJson = Note::fromJson(json::parse(json::write(done.toJson())).toMap());
        FUZZ_CHECK(sameNote(fromJson, done), show(done) + QStringLiteral(" read back as ") + show(fromJson));

        // The export's Markdown file of the note gives the note back.
        const QString file = NoteExport::markdownFile(done);
        const auto parsed = NoteImport::parseNoteFile(file, QStringLiteral("stem"), true, DateTime());
        FUZZ_CHECK(parsed.hadFrontMatter, file);
        FUZZ_CHECK(sameNote(parsed.note, done), show(done) + QStringLiteral(" came back as ") + show(parsed.note));
    }
    return 0;
}
