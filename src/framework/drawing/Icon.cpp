#include <QPixmap>
#include <iterator>
#include <map>

#include "framework/drawing/Icon.h"
#include "framework/drawing/detail/IconHandle.h"
#include "framework/drawing/detail/Resource.h"

// Each window, the application and the tray load the program's icon: its
// 256-pixel picture is decoded once and every handle shares it. Never
// destroyed, so that no picture outlives the toolkit at the program's end.
HICON LoadIcon(UINT resourceId) {
    static auto& loaded = *new std::map<UINT, QIcon>;
    auto found = loaded.find(resourceId);
    if (found == loaded.end()) {
        const std::optional<std::string> bytes = FindResourceBytes("ICON", resourceId);
        QPixmap pixmap;
        if (!bytes || !pixmap.loadFromData(QByteArray(bytes->data(), std::ssize(*bytes)))) {
            return nullptr;
        }
        found = loaded.emplace(resourceId, QIcon(pixmap)).first;
    }
    return new HICON__{found->second};
}

BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr) return FALSE;
    delete icon;
    return TRUE;
}
