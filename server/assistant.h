#pragma once

#include <QCborMap>
#include <QString>
#include <QStringList>

#include <optional>

// Deterministic local stand-ins for the server's assistant functions.
namespace devserver::assistant {

// The leading sentences, at most two and about 240 characters.
QString summarize(const QString &content);
// "title", "category" (one of the names, when any fits), "summary", "wordCount", "keywords".
QCborMap analyze(const QString &content, const QStringList &categoryNames);
// Modes "improve", "translate", "chat" (a Markdown answer); none for an unknown mode.
std::optional<QString> rewrite(const QString &content, const QString &mode);
// The best fitting name among categoryNames, by the note's words; none when nothing fits.
std::optional<QString> categorize(const QString &content, const QStringList &categoryNames);
// A text for the uploaded audio: a text file's own text, otherwise a description of the recording.
QString transcribe(const QString &filename, const QByteArray &data);

} // namespace devserver::assistant
