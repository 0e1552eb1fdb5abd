#include "framework/drawing/detail/Resource.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QResource>
#include <algorithm>
#include <cstdint>

namespace {

// Resources of a type are the PNG files of one folder, named by their id.
QString FolderOf(const std::string& type) {
    return type == "PNG" ? ":/png" : type == "ICON" ? ":/icon" : QString();
}

// Whether `address` lies in the program's own file, as this function does.
bool InProgram(std::uintptr_t address) {
    Dl_info here;
    Dl_info there;
    return dladdr(reinterpret_cast<void*>(&InProgram), &here) != 0 &&
           dladdr(reinterpret_cast<void*>(address), &there) != 0 &&
           here.dli_fbase == there.dli_fbase;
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

void ReturnResourcePages() {
    std::uintptr_t first = UINTPTR_MAX;
    std::uintptr_t end = 0;
    for (const char* type : {"PNG", "ICON"}) {
        QDirIterator files(FolderOf(type), QDir::Files);
        while (files.hasNext()) {
            const QResource resource(files.next());
            const auto start = reinterpret_cast<std::uintptr_t>(resource.data());
            if (start == 0) continue;
            first = std::min(first, start);
            end = std::max(end, start + static_cast<std::uintptr_t>(resource.size()));
        }
    }
    // Whole pages only, and only the program's own: what shares a page with
    // the resources stays.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    first = (first + page - 1) / page * page;
    end = end / page * page;
    if (end <= first || !InProgram(first) || !InProgram(end - 1)) return;
    madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}
