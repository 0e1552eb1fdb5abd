/*
 * Reads a resource from the Qt resource system at :/png/<id>.png or :/icon/<id>.png, answering
 * nothing for other types or missing files.
 */
#include "framework/Resource.h"

#include <QFile>

std::optional<std::string> FindResourceBytes(const std::string& type, UINT id) {
    const QString folder = type == "PNG" ? "png" : type == "ICON" ? "icon" : QString();
    if (folder.isEmpty()) return std::nullopt;
    QFile file(QString(":/%1/%2.png").arg(folder).arg(id));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
