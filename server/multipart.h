#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace devserver {

struct FormPart
{
    QString name;
    QString filename;
    QByteArray contentType;
    QByteArray data;
};

// Parses a multipart/form-data body; none when the content type or the body is not a valid form.
std::optional<QList<FormPart>> parseMultipart(const QByteArray &contentType, const QByteArray &body);

} // namespace devserver
