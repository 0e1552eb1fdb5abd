/*
 * Keeps dialog templates in a map keyed by id and converts dialog units to pixels with fixed base
 * units.
 */
#include "framework/windows/DialogTemplate.h"

#include <map>

namespace {

std::map<UINT, DialogTemplate>& Templates() {
    static std::map<UINT, DialogTemplate> templates;
    return templates;
}

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialog) {
    const UINT id = dialog.id;
    // Registering an id again replaces its template.
    Templates().insert_or_assign(id, std::move(dialog));
}

const DialogTemplate* FindDialogTemplate(UINT id) {
    const auto found = Templates().find(id);
    return found != Templates().end() ? &found->second : nullptr;
}

int DialogUnitsToPixelsX(int units) { return units * kBaseUnitX / 4; }
// Division truncates, e.g. 100 units give 150 pixels across and 1300 / 8 = 162 pixels down.
int DialogUnitsToPixelsY(int units) { return units * kBaseUnitY / 8; }
