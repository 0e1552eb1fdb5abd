#include "framework/drawing/detail/Resource.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

// Resources of a type are the PNG files of one folder, named by their id.
QString FolderOf(const std::string& type) {
    return type == "PNG" ? ":/png" : type == "ICON" ? ":/icon" : QString();
}

}  // namespace

std::optional<std::string> FindResourceBytes(const std::string& type, UINT id, int scale) {
    const QString folder = FolderOf(type);
    if (folder.isEmpty()) return std::nullopt;
    // <id>.png, and <id>@2x.png drawn at twice the size.
    const QString suffix = scale == 1 ? QString() : QString("@%1x").arg(scale);
    QFile file(QString("%1/%2%3.png").arg(folder).arg(id).arg(suffix));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<UINT> FindResourceIds(const std::string& type) {
    const QString folder = FolderOf(type);
    std::vector<UINT> ids;
    if (folder.isEmpty()) return ids;
    for (const QString& name : QDir(folder).entryList({"*.png"}, QDir::Files)) {
        bool number = false;
        const UINT id = name.chopped(4).toUInt(&number);
        if (number) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
