#include <QPixmap>
#include <iterator>

#include "framework/drawing/Icon.h"
#include "framework/drawing/detail/IconHandle.h"
#include "framework/drawing/detail/Resource.h"

HICON LoadIcon(UINT resourceId) {
    const std::optional<std::string> bytes = FindResourceBytes("ICON", resourceId);
    QPixmap pixmap;
    if (!bytes || !pixmap.loadFromData(QByteArray(bytes->data(), std::ssize(*bytes)))) {
        return nullptr;
    }
    return new HICON__{QIcon(pixmap)};
}

BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr) return FALSE;
    delete icon;
    return TRUE;
}
